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

// The watch starts at host local time + offset, running fast by rate_ppm.
void ClockInit(double offset_ms, double offset_hours, double rate_ppm, int64_t real_ns);

// The host's local calendar reading at real time real_ns.
int64_t HostLocalNs(int64_t real_ns);

// The watch's reading at real time real_ns.
int64_t WatchNs(int64_t real_ns);

// Watch minus host local time, in milliseconds.
double TruthMs(int64_t real_ns);

// The watch reads watch_ns at real time real_ns from now on.
void ClockSet(int64_t real_ns, int64_t watch_ns);

double ClockRatePpm();

void NaiveToCalendar(int64_t naive_ns, CalendarTime* out);

// False when a field is out of range (month 1..12, day within the month, hour 0..23, ...).
bool CalendarToNaive(const CalendarTime& in, int64_t* naive_ns);
