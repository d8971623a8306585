// Decimal numbers as the rate log and the rate line print them. Rounding is
// done here on integers, half away from zero, rather than left to printf:
// C runtimes differ on ties ("0.125" with %.2f), and the same reading must
// print the same text from every build.
#pragma once

#include <cstdint>
#include <string>

// 100 ns units to tenths of a millisecond (1000 units each).
int64_t RoundUnitsToTenthsMs(int64_t units);
// Milliseconds to tenths; a value that is not finite gives 0, and values
// beyond +/-1e15 ms are clamped there.
int64_t RoundMsToTenths(double ms);

// "-12.3", "0.0", "7.5".
std::string FormatTenths(int64_t tenths);
// `value` rounded to `decimals` places (0..6) with an explicit sign: "+0.52",
// "-6.0". A value that rounds to zero prints "+0.00", never "-0.00".
std::string FormatSignedDecimal(double value, int32_t decimals);
// The same without a sign for values >= 0 ("0.03"); a negative value keeps
// its "-".
std::string FormatDecimal(double value, int32_t decimals);

// The largest magnitude the log holds: 12 integer digits and one decimal.
constexpr int64_t kMaxLogTenths = 9999999999999;
// `tenths` brought within +/-kMaxLogTenths.
int64_t ClampToLogTenths(int64_t tenths);

// "[+|-]digits[.digits]" (1 to 12 integer digits, any number of decimals,
// rounded half away from zero to tenths, at most kMaxLogTenths in
// magnitude). Nothing else is accepted: no spaces, no exponent, no empty
// text.
bool ParseTenths(const std::string& text, int64_t& tenths);
// Plain decimal digits (1 to 9 of them).
bool ParseCount(const std::string& text, int32_t& count);
