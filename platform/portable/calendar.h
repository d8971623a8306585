// Proleptic Gregorian calendar arithmetic every layer may use: leap years,
// month lengths, and dates as day counts from 1970-01-01 and back.
#pragma once

#include <cstdint>

// 1601-01-01, day 0 of the file time, lies this many days before 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134774;

bool IsLeapYear(int64_t year);

// Days of `month` (1..12) in `year`.
int DaysInMonth(int64_t year, int month);

// Days since 1970-01-01 of a date (month 1..12); negative before it.
int64_t DaysFromCivil(int64_t year, int month, int day);

// The date `days` after 1970-01-01 (before it when negative).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);
