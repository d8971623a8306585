// The POSIX clock: file time and calendar fields both ways, local time
// through the C library with TZ honoured, and the sleeps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/os.h"
#include "posix/tz_scope.h"

namespace {

// File times count 100-nanosecond units: 10,000 per millisecond, 10,000,000 per second.
constexpr uint64_t kUnitsPerMs = 10000;
constexpr uint64_t kUnitsPerSecond = 10000000;

// Arguments follow OsSystemTime's field order, with weekday third (0 Sunday, so 1601-01-01, a
// Monday, is 1).
OsSystemTime Fields(int year, int month, int weekday, int day, int hour, int minute, int second,
                    int ms) {
  return OsSystemTime{static_cast<uint16_t>(year),    static_cast<uint16_t>(month),
                      static_cast<uint16_t>(weekday), static_cast<uint16_t>(day),
                      static_cast<uint16_t>(hour),    static_cast<uint16_t>(minute),
                      static_cast<uint16_t>(second),  static_cast<uint16_t>(ms)};
}

// Prints every field, weekday in parentheses, so one string comparison checks them all and shows
// which differs.
std::string Text(const OsSystemTime& t) {
  char text[64];
  snprintf(text, sizeof text, "%04u-%02u-%02u(%u) %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
           t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

struct CalendarCase {
  uint64_t fileTime;
  OsSystemTime fields;
};

// File times checked against the Windows epoch arithmetic by hand:
// 1601-01-01 is day 0 (a Monday), 1970-01-01 is 11644473600 s later.
const CalendarCase kCalendarCases[] = {
    {0, Fields(1601, 1, 1, 1, 0, 0, 0, 0)},
    {116444736000000000ull, Fields(1970, 1, 4, 1, 0, 0, 0, 0)},
    {116444736000000000ull + 951782400ull * kUnitsPerSecond + 999 * kUnitsPerMs,
     Fields(2000, 2, 2, 29, 0, 0, 0, 999)},  // a leap day of a year divisible by 400
    {116444736000000000ull + 4107542399ull * kUnitsPerSecond,
     Fields(2100, 2, 0, 28, 23, 59, 59, 0)},  // 2100 is no leap year: 28 Feb, then 1 Mar
    {116444736000000000ull + 1798761599ull * kUnitsPerSecond + 123 * kUnitsPerMs,
     Fields(2026, 12, 4, 31, 23, 59, 59, 123)},
};

// Each case goes both ways. For example, 11644473600 s times 10,000,000 is 116444736000000000
// units for 1970-01-01, a Thursday (4).
TEST(PosixCalendarTest, FileTimeAndFieldsAgreeBothWays) {
  for (const CalendarCase& c : kCalendarCases) {
    OsSystemTime fields{};
    ASSERT_TRUE(OsFileTimeToSystemTime(c.fileTime, &fields));
    EXPECT_EQ(Text(fields), Text(c.fields));
    uint64_t back = 0;
    ASSERT_TRUE(OsSystemTimeToFileTime(&c.fields, &back));
    EXPECT_EQ(back, c.fileTime) << Text(c.fields);
  }
}

TEST(PosixCalendarTest, SubMillisecondUnitsAreDroppedFromTheFields) {
  OsSystemTime fields{};
  // 12349 units is 1 ms plus 2349 units (234.9 µs). The field keeps 1, and the remainder is
  // dropped rather than rounded.
  ASSERT_TRUE(OsFileTimeToSystemTime(kCalendarCases[1].fileTime + 12349, &fields));
  EXPECT_EQ(fields.wMilliseconds, 1);
}

TEST(PosixCalendarTest, FieldsOutsideTheirRangesAreRefused) {
  // 29 Feb 2024 at 12:30:30.500 is accepted first. This shows that each refusal below comes from
  // its one bad field.
  const OsSystemTime valid = Fields(2024, 2, 4, 29, 12, 30, 30, 500);
  uint64_t fileTime = 0;
  ASSERT_TRUE(OsSystemTimeToFileTime(&valid, &fileTime));
  struct Bad {
    const char* what;
    OsSystemTime fields;
  };
  const Bad bad[] = {
      {"year before 1601", Fields(1600, 12, 0, 31, 0, 0, 0, 0)},
      {"year after 30827", Fields(30828, 1, 0, 1, 0, 0, 0, 0)},
      {"month 0", Fields(2024, 0, 0, 1, 0, 0, 0, 0)},
      {"month 13", Fields(2024, 13, 0, 1, 0, 0, 0, 0)},
      {"day 0", Fields(2024, 1, 0, 0, 0, 0, 0, 0)},
      {"29 Feb of a common year", Fields(2023, 2, 0, 29, 0, 0, 0, 0)},
      {"31 April", Fields(2024, 4, 0, 31, 0, 0, 0, 0)},
      {"hour 24", Fields(2024, 1, 0, 1, 24, 0, 0, 0)},
      {"minute 60", Fields(2024, 1, 0, 1, 0, 60, 0, 0)},
      {"second 60", Fields(2024, 1, 0, 1, 0, 0, 60, 0)},
      {"millisecond 1000", Fields(2024, 1, 0, 1, 0, 0, 0, 1000)},
  };
  for (const Bad& b : bad) {
    // A refused conversion must leave the output as it was, so the sentinel 7 must survive.
    uint64_t untouched = 7;
    EXPECT_FALSE(OsSystemTimeToFileTime(&b.fields, &untouched)) << b.what;
    EXPECT_EQ(untouched, 7u) << b.what;
  }
  OsSystemTime fields{};
  // A file time with the top bit set is refused.
  EXPECT_FALSE(OsFileTimeToSystemTime(0x8000000000000000ull, &fields));
}

TEST(PosixCalendarTest, TheDayOfWeekIsIgnoredOnTheWayIn) {
  // 17 December 2026 is 14 days before the Thursday 31 December case. The conversion recomputes 4
  // and ignores the 6 given.
  OsSystemTime fields = Fields(2026, 12, 6, 17, 4, 0, 0, 0);  // a Thursday called Saturday
  uint64_t fileTime = 0;
  ASSERT_TRUE(OsSystemTimeToFileTime(&fields, &fileTime));
  ASSERT_TRUE(OsFileTimeToSystemTime(fileTime, &fields));
  EXPECT_EQ(fields.wDayOfWeek, 4);
}

TEST(PosixClockTest, SystemTimeIsTheRealtimeClockAtFullResolution) {
  struct timespec before;
  clock_gettime(CLOCK_REALTIME, &before);
  const uint64_t now = OsGetSystemTimeAsFileTime();
  struct timespec after;
  clock_gettime(CLOCK_REALTIME, &after);
  // Unix seconds are moved to the 1601 epoch by adding 11644473600, and nanoseconds become 100-ns
  // units. The reading must fall between the two bracketing clock reads.
  const uint64_t low = (before.tv_sec + 11644473600ull) * kUnitsPerSecond + before.tv_nsec / 100;
  const uint64_t high = (after.tv_sec + 11644473600ull) * kUnitsPerSecond + after.tv_nsec / 100;
  EXPECT_LE(low, now);
  EXPECT_LE(now, high);
  // Readings a few microseconds apart differ: the clock is not cut to milliseconds.
  bool finer = false;
  // Tries up to 1000 readings; any that is not a multiple of 10,000 units proves resolution finer
  // than a millisecond.
  for (int i = 0; i < 1000 && !finer; ++i) finer = OsGetSystemTimeAsFileTime() % kUnitsPerMs != 0;
  EXPECT_TRUE(finer);
}

// 2026-07-01 10:20:30.456 UTC, in summer, and 2026-01-15 10:20:30.456 UTC.
const uint64_t kSummer =
    116444736000000000ull + 1782901230ull * kUnitsPerSecond + 456 * kUnitsPerMs;
const uint64_t kWinter =
    116444736000000000ull + 1768472430ull * kUnitsPerSecond + 456 * kUnitsPerMs;

struct LocalCase {
  const char* tz;
  uint64_t utc;
  const char* local;
};

TEST(PosixClockTest, LocalTimeFollowsTz) {
  // The expected offsets are Berlin +2 in July and +1 in January, New York -4 and -5, Kolkata
  // +5:30, Kathmandu +5:45, and Sydney +10 in its July winter and +11 in January.
  const LocalCase cases[] = {
      {"UTC", kSummer, "2026-07-01(3) 10:20:30.456"},
      {"Europe/Berlin", kSummer, "2026-07-01(3) 12:20:30.456"},
      {"Europe/Berlin", kWinter, "2026-01-15(4) 11:20:30.456"},
      {"America/New_York", kSummer, "2026-07-01(3) 06:20:30.456"},
      {"America/New_York", kWinter, "2026-01-15(4) 05:20:30.456"},
      {"Asia/Kolkata", kWinter, "2026-01-15(4) 15:50:30.456"},
      {"Asia/Kathmandu", kWinter, "2026-01-15(4) 16:05:30.456"},
      {"Australia/Sydney", kSummer, "2026-07-01(3) 20:20:30.456"},
      {"Australia/Sydney", kWinter, "2026-01-15(4) 21:20:30.456"},
  };
  for (const LocalCase& c : cases) {
    TzScope tz(c.tz);
    OsSystemTime local{};
    ASSERT_TRUE(OsFileTimeToLocalSystemTime(c.utc, &local)) << c.tz;
    EXPECT_EQ(Text(local), c.local) << c.tz;
  }
}

TEST(PosixClockTest, LocalTimeNowIsTheSystemTimeInTheZone) {
  TzScope tz("Asia/Kolkata");
  const uint64_t before = OsGetSystemTimeAsFileTime();
  OsSystemTime local{};
  OsGetLocalTime(&local);
  uint64_t reading = 0;
  ASSERT_TRUE(OsSystemTimeToFileTime(&local, &reading));
  // 330 minutes is Kolkata's fixed +05:30, with no daylight saving to shift it.
  const uint64_t shifted = before + 330ull * 60 * kUnitsPerSecond;  // +05:30
  // The local fields stop at milliseconds, so the reading may be up to one millisecond below the
  // shifted time. The upper bound allows a second between the two calls.
  EXPECT_GE(reading + kUnitsPerMs, shifted);
  EXPECT_LT(reading, shifted + 1000 * kUnitsPerMs);
}

TEST(PosixClockTest, SleepsLastAtLeastTheirTime) {
  struct Sleeper {
    const char* what;
    void (*sleep)(uint32_t);
  };
  const Sleeper sleepers[] = {
      {"Sleep", [](uint32_t ms) { OsSleep(ms); }},
      {"SleepEx", [](uint32_t ms) { EXPECT_EQ(OsSleepEx(ms, true), 0u); }},
  };
  for (const Sleeper& s : sleepers) {
    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    s.sleep(15);
    clock_gettime(CLOCK_MONOTONIC, &after);
    // Seconds and nanoseconds are differenced together, so a negative nanosecond difference
    // borrows correctly from the seconds.
    const int64_t elapsedUs =
        (after.tv_sec - before.tv_sec) * 1000000 + (after.tv_nsec - before.tv_nsec) / 1000;
    // Only a lower bound is checked; a loaded machine may oversleep by any amount.
    EXPECT_GE(elapsedUs, 15000) << s.what;
  }
}

}  // namespace
