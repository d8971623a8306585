/*
 * Checks the calendar helpers against fixed dates: the leap-year rule, month lengths, and day
 * counts from 1970-01-01 converted both ways, then every day from 1600 to 2401 round-trips through
 * a date. The last test relies on DaysInMonth, so the month-end cases come first.
 */
#include "platform/portable/calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(Calendar, LeapYearsFollowTheGregorianCenturyRule) {
  const struct {
    int64_t year;
    bool leap;
  } kCases[] = {{1600, true}, {1601, false}, {1700, false}, {1900, false}, {1970, false},
                {2000, true}, {2023, false}, {2024, true},  {2100, false}, {2400, true}};
  // 1900 and 2100 divide by 100 but not 400, so they are not leap years; 1600, 2000 and 2400
  // divide by 400, so they are.
  for (const auto& c : kCases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(Calendar, MonthEnds) {
  const struct {
    int64_t year;
    int month;
    int days;
  } kCases[] = {{2023, 1, 31},  {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
                {1600, 2, 29},  {2023, 4, 30}, {2023, 6, 30}, {2023, 9, 30}, {2023, 11, 30},
                {2023, 12, 31}, {2023, 7, 31}, {2023, 8, 31}};
  for (const auto& c : kCases) {
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(Calendar, DayCountsFromTheFileTimeAndUnixEpochs) {
  const struct {
    int64_t year;
    int month;
    int day;
    int64_t since1970;
  } kCases[] = {
      {1970, 1, 1, 0},        {1970, 1, 2, 1},       {1969, 12, 31, -1},    {1601, 1, 1, -134774},
      {1600, 2, 29, -135081}, {1600, 3, 1, -135080}, {1900, 3, 1, -25508},  {2000, 2, 29, 11016},
      {2000, 3, 1, 11017},    {2024, 2, 29, 19782},  {2026, 12, 17, 20804}, {9999, 12, 31, 2932896},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.since1970)
        << c.year << "-" << c.month << "-" << c.day;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(c.since1970, &year, &month, &day);
    EXPECT_EQ(year, c.year) << c.since1970;
    EXPECT_EQ(month, c.month) << c.since1970;
    EXPECT_EQ(day, c.day) << c.since1970;
  }
  // 1601-01-01 lies 134774 days before 1970-01-01, so negating its count gives the 1601-to-1970
  // span.
  EXPECT_EQ(-DaysFromCivil(1601, 1, 1), kDaysFrom1601To1970);
}

// Every day from 1600 to 2401 goes to a date and back, each the day after the last.
TEST(Calendar, EveryDayRoundTripsAndFollowsTheOneBefore) {
  int64_t year = 0;
  int month = 0;
  int day = 0;
  // Seeding with 1599-12-31 gives the first day a real predecessor, so the month-end branch is
  // checked from the start.
  CivilFromDays(DaysFromCivil(1600, 1, 1) - 1, &year, &month, &day);
  for (int64_t days = DaysFromCivil(1600, 1, 1); days <= DaysFromCivil(2401, 12, 31); ++days) {
    const int64_t lastYear = year;
    const int lastMonth = month;
    const int lastDay = day;
    CivilFromDays(days, &year, &month, &day);
    // ASSERT stops the walk at the first bad day instead of reporting every later one.
    ASSERT_EQ(DaysFromCivil(year, month, day), days);
    if (lastDay < DaysInMonth(lastYear, lastMonth)) {
      ASSERT_EQ(year, lastYear);
      ASSERT_EQ(month, lastMonth);
      ASSERT_EQ(day, lastDay + 1);
    } else {
      ASSERT_EQ(day, 1) << days;
      // After December, 12 % 12 + 1 wraps the month to 1 and the year goes up by one.
      ASSERT_EQ(month, lastMonth % 12 + 1) << days;
      ASSERT_EQ(year, lastYear + (lastMonth == 12 ? 1 : 0)) << days;
    }
  }
}

}  // namespace
