// The watch's clock: a plain calendar clock that runs on the host's clock, compared with the
// host's local time (TZ respected). Times are nanoseconds of a zone-less calendar ("naive"
// seconds since 1970-01-01 00:00 of the calendar reading).
#pragma once

#include <cstdint>

struct CalendarTime {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
  int64_t nanos;  // 0..999999999
};

// The watch starts at host local time + offset, running fast by ratePpm.
void ClockInit(double offsetMs, double offsetHours, double ratePpm, int64_t realNs);

// The host's local calendar reading at real time realNs.
int64_t HostLocalNs(int64_t realNs);

// The watch's reading at real time realNs.
int64_t WatchNs(int64_t realNs);

// Watch minus host local time, in milliseconds.
double TruthMs(int64_t realNs);

// The watch reads watchNs at real time realNs from now on.
void ClockSet(int64_t realNs, int64_t watchNs);

double ClockRatePpm();

// The calendar reading of a naive time.
CalendarTime NaiveToCalendar(int64_t naiveNs);

// False when a field is out of range (month 1..12, day within the month, hour 0..23, ...).
bool CalendarToNaive(const CalendarTime& in, int64_t& naiveNs);
