/*
 * Converts between file times and UTC text. Formatting splits a time into calendar fields with
 * UtcFieldsFromTime and prints them. Parsing reads fixed-position digits with ReadDigits and an
 * optional fraction, checks the zone, and hands the fields to TimeFromUtcFields, which validates
 * every range before building the time. So text that parses always names a real calendar instant.
 */
#include "rate/utc_text.h"

#include <cstdio>

#include "platform/portable/calendar.h"

namespace {

// Nanoseconds are as fine as anyone writes a time.
constexpr size_t kMaxFractionDigits = 9;

// Reads exactly count decimal digits starting at `at`; the caller must make sure they exist. It
// fails at the first non-digit, which may leave value partly built.
bool ReadDigits(const std::string& text, size_t at, size_t count, int32_t& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

UtcFields UtcFieldsFromTime(uint64_t time) {
  const uint64_t days = time / kUtcUnitsPerDay;
  uint64_t rest = time % kUtcUnitsPerDay;
  UtcFields fields;
  fields.hour = static_cast<int32_t>(rest / kUtcUnitsPerHour);
  rest %= kUtcUnitsPerHour;
  fields.minute = static_cast<int32_t>(rest / (60 * kUtcUnitsPerSecond));
  rest %= 60 * kUtcUnitsPerSecond;
  fields.second = static_cast<int32_t>(rest / kUtcUnitsPerSecond);
  // Below one second, the 100 ns units under a millisecond are dropped: a remainder of 12,345,678
  // units gives second 1 and ms 234.
  fields.ms = static_cast<int32_t>(rest % kUtcUnitsPerSecond / kUtcUnitsPerMs);

  int64_t year = 0;
  // The day count from 1601 is shifted by kDaysFrom1601To1970 to the count CivilFromDays takes.
  CivilFromDays(static_cast<int64_t>(days) - kDaysFrom1601To1970, &year, &fields.month,
                &fields.day);
  fields.year = static_cast<int32_t>(year);
  return fields;
}

bool TimeFromUtcFields(const UtcFields& f, uint64_t& time) {
  // The ranges are checked first, so 1601 as the floor keeps the day count from going negative
  // before its cast to uint64_t.
  if (f.year < 1601 || f.year > 9999 || f.month < 1 || f.month > 12) return false;
  if (f.day < 1 || f.day > DaysInMonth(f.year, f.month)) return false;
  if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59) return false;
  if (f.second < 0 || f.second > 59 || f.ms < 0 || f.ms > 999) return false;
  const uint64_t days =
      static_cast<uint64_t>(DaysFromCivil(f.year, f.month, f.day) + kDaysFrom1601To1970);
  time = days * kUtcUnitsPerDay + static_cast<uint64_t>(f.hour) * kUtcUnitsPerHour +
         static_cast<uint64_t>(f.minute) * 60 * kUtcUnitsPerSecond +
         static_cast<uint64_t>(f.second) * kUtcUnitsPerSecond +
         static_cast<uint64_t>(f.ms) * kUtcUnitsPerMs;
  return true;
}

std::string FormatUtcIso(uint64_t time) {
  const UtcFields f = UtcFieldsFromTime(time);
  char text[40];
  // %04d pads years below 1000.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(f.year),
                static_cast<int>(f.month), static_cast<int>(f.day), static_cast<int>(f.hour),
                static_cast<int>(f.minute), static_cast<int>(f.second), static_cast<int>(f.ms));
  return text;
}

bool ParseUtcIso(const std::string& text, uint64_t& time) {
  // 0123456789012345678
  // YYYY-MM-DDTHH:MM:SS then an optional fraction, then the zone. Scripts and
  // spreadsheets write a space for the "T", any number of fraction digits and
  // "+00:00" for "Z"; a time without a zone could be local time and is refused.
  if (text.size() < 20) return false;
  // The size check above guarantees indices 0 to 19 exist before these fixed positions are read.
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  UtcFields f;
  if (!ReadDigits(text, 0, 4, f.year) || !ReadDigits(text, 5, 2, f.month) ||
      !ReadDigits(text, 8, 2, f.day) || !ReadDigits(text, 11, 2, f.hour) ||
      !ReadDigits(text, 14, 2, f.minute) || !ReadDigits(text, 17, 2, f.second)) {
    return false;
  }
  // A fraction starts at index 19; without one, index 19 is where the zone starts.
  size_t at = 19;
  f.ms = 0;
  if (text[at] == '.') {
    const size_t digitsStart = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (at - digitsStart < 3)
        f.ms = f.ms * 10 + (text[at] - '0');  // below a millisecond: dropped
      ++at;
    }
    const size_t digits = at - digitsStart;
    if (digits == 0 || digits > kMaxFractionDigits) return false;
    // Short fractions are scaled up to milliseconds: ".5" gives ms 5, then 50, then 500.
    for (size_t d = digits; d < 3; ++d) f.ms *= 10;
  }
  const std::string zone = text.substr(at);
  // The whole remainder must be a zone, so trailing text such as "Z " is refused.
  if (zone != "Z" && zone != "+00:00") return false;
  // A well-formed but impossible date, such as 02-30, is still refused here.
  return TimeFromUtcFields(f, time);
}
