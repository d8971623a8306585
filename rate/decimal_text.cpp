/*
 * Prints and parses the decimal numbers of the rate log by working on scaled integers. A double is
 * first scaled by a power of ten and rounded half away from zero by ScaleAndRound, and
 * FormatScaled then prints that integer as a whole part and a zero-padded fraction. The parsers
 * read tenths and counts digit by digit with fixed digit limits, so no input can overflow.
 */
#include "rate/decimal_text.h"

#include <cmath>
#include <cstdio>

namespace {

int64_t PowerOfTen(int32_t exponent) {
  int64_t p = 1;
  for (int32_t i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// `scaled` is the value times 10^decimals.
std::string FormatScaled(int64_t scaled, int32_t decimals, bool withPlus) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN representable, where negating the signed value
  // would overflow.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  const uint64_t unit = static_cast<uint64_t>(PowerOfTen(decimals));
  char text[48];
  if (decimals == 0) {
    std::snprintf(text, sizeof text, "%s%llu", negative ? "-" : (withPlus ? "+" : ""),
                  static_cast<unsigned long long>(magnitude));
  } else {
    // The zero-padded fraction keeps leading zeros: scaled 5 with 2 decimals prints "0.05", not
    // "0.5".
    std::snprintf(text, sizeof text, "%s%llu.%0*llu", negative ? "-" : (withPlus ? "+" : ""),
                  static_cast<unsigned long long>(magnitude / unit), static_cast<int>(decimals),
                  static_cast<unsigned long long>(magnitude % unit));
  }
  return text;
}

int64_t ScaleAndRound(double value, int32_t decimals) {
  if (!std::isfinite(value)) return 0;
  // Clamping at 1e15 before llround keeps the conversion within int64_t range for any of the 0..6
  // decimals.
  const double scaled = value * static_cast<double>(PowerOfTen(decimals));
  const double limit = 1e15;
  if (scaled > limit) return static_cast<int64_t>(limit);
  if (scaled < -limit) return -static_cast<int64_t>(limit);
  // llround breaks ties away from zero: 0.125 at 2 decimals scales to 12.5 and becomes 13,
  // printing "0.13".
  return std::llround(scaled);
}

int32_t ClampDecimals(int32_t decimals) { return decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t RoundUnitsToTenthsMs(int64_t units) {
  const bool negative = units < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // Rounding is done on the magnitude, and the sign is put back afterwards, so ties go away from
  // zero: 1500 units give 2 and -1500 give -2, while 1499 gives 1.
  const int64_t tenths = static_cast<int64_t>((magnitude + 500) / 1000);
  return negative ? -tenths : tenths;
}

int64_t ClampToLogTenths(int64_t tenths) {
  return tenths > kMaxLogTenths ? kMaxLogTenths
                                : (tenths < -kMaxLogTenths ? -kMaxLogTenths : tenths);
}

int64_t RoundMsToTenths(double ms) { return ScaleAndRound(ms, 1); }

std::string FormatTenths(int64_t tenths) { return FormatScaled(tenths, 1, false); }

std::string FormatSignedDecimal(double value, int32_t decimals) {
  decimals = ClampDecimals(decimals);
  return FormatScaled(ScaleAndRound(value, decimals), decimals, true);
}

std::string FormatDecimal(double value, int32_t decimals) {
  decimals = ClampDecimals(decimals);
  return FormatScaled(ScaleAndRound(value, decimals), decimals, false);
}

bool ParseTenths(const std::string& text, int64_t& tenths) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t whole = 0;
  size_t digits = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at, ++digits) {
    // A thirteenth integer digit is refused before it is added, so whole never exceeds 12 digits.
    if (digits == 12) return false;
    whole = whole * 10 + (text[at] - '0');
  }
  if (digits == 0) return false;
  int64_t value = whole * 10;
  if (at < text.size()) {
    // A trailing "." with no digits after it is refused, as is any other character in that place.
    if (text[at++] != '.' || at == text.size()) return false;
    for (size_t place = 0; at < text.size(); ++at, ++place) {
      if (!IsDigit(text[at])) return false;
      // The first decimal is added to the tenths, and the second only decides the rounding; later
      // digits are only checked to be digits: "1.25" gives 13, "1.249" gives 12.
      if (place == 0) value += text[at] - '0';
      if (place == 1 && text[at] >= '5') value += 1;
    }
  }
  if (value > kMaxLogTenths) return false;  // "999999999999.95" rounds up to 13 digits
  tenths = negative ? -value : value;
  return true;
}

bool ParseCount(const std::string& text, int32_t& count) {
  // At most 9 digits keeps the value below 10^9, within int32_t.
  if (text.empty() || text.size() > 9) return false;
  int32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  count = value;
  return true;
}
