// UTC times as text: ISO 8601 with milliseconds ("2026-12-17T04:43:31.123Z")
// for the rate log, and the calendar fields the plot's date ticks need.
// Times are file times: unsigned 64-bit counts of 100 ns since 1601-01-01
// UTC. Pure arithmetic on the proleptic Gregorian calendar, no time zone,
// no leap seconds, so the same text comes out on every system.
#pragma once

#include <cstdint>
#include <string>

constexpr uint64_t kUtcUnitsPerMs = 10000;
constexpr uint64_t kUtcUnitsPerSecond = 1000 * kUtcUnitsPerMs;
constexpr uint64_t kUtcUnitsPerHour = 3600 * kUtcUnitsPerSecond;
constexpr uint64_t kUtcUnitsPerDay = 24 * kUtcUnitsPerHour;

struct UtcFields {
  int32_t year;    // 1601 and later
  int32_t month;   // 1..12
  int32_t day;     // 1..31
  int32_t hour;    // 0..23
  int32_t minute;  // 0..59
  int32_t second;  // 0..59
  int32_t ms;      // 0..999
};

UtcFields UtcFieldsFromTime(uint64_t time);
// False when a field is out of its range (day beyond the month's end
// included) or the year is outside 1601..9999.
bool TimeFromUtcFields(const UtcFields& fields, uint64_t& time);

// "YYYY-MM-DDTHH:MM:SS.mmmZ"; the part below a millisecond is dropped.
std::string FormatUtcIso(uint64_t time);
// Accepts the form FormatUtcIso writes and the other forms of a UTC time
// that scripts and spreadsheets write: "T" or a space between date and time,
// no fraction or 1 to 9 fraction digits (kept to the millisecond), "Z" or
// "+00:00" (years 1601..9999). A time without a zone is refused: it may be
// local time.
bool ParseUtcIso(const std::string& text, uint64_t& time);
