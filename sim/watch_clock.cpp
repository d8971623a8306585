// Nanoseconds of a zone-less calendar: gmtime_r and timegm do the calendar, localtime_r only
// finds the host's local reading.
#include "watch_clock.h"

#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t g_baseRealNs = 0;   // the real time of the last setting
int64_t g_baseWatchNs = 0;  // what the watch read then
// Drift rate in parts per million; WatchNs adds it to the real time elapsed since the last
// setting, so a positive rate runs the watch fast.
double g_ratePpm = 0;

// Division rounded toward minus infinity: FloorDiv(-1500000000, 1000000000) is -2, not -1. A time
// before 1970 then gets the earlier whole second, and its remainder in nanoseconds is never
// negative.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void ClockInit(double offsetMs, double offsetHours, double ratePpm, int64_t realNs) {
  g_ratePpm = ratePpm;
  g_baseRealNs = realNs;
  // Both offsets are summed in nanoseconds as long double before rounding: 250 ms and 1 hour give
  // 250e6 + 3.6e12 ns.
  long double offsetNs =
      static_cast<long double>(offsetMs) * 1e6L + static_cast<long double>(offsetHours) * 3.6e12L;
  g_baseWatchNs = HostLocalNs(realNs) + static_cast<int64_t>(std::llround(offsetNs));
}

int64_t HostLocalNs(int64_t realNs) {
  time_t seconds = static_cast<time_t>(FloorDiv(realNs, kNsPerSecond));
  tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is the zone offset in force at that second, so a reading across a DST change shifts
  // by the new offset.
  return realNs + static_cast<int64_t>(local.tm_gmtoff) * kNsPerSecond;
}

int64_t WatchNs(int64_t realNs) {
  int64_t elapsed = realNs - g_baseRealNs;
  // 1 s elapsed at 20 ppm adds 20000 ns.
  long double drift = static_cast<long double>(elapsed) * g_ratePpm / 1e6L;
  return g_baseWatchNs + elapsed + static_cast<int64_t>(std::llround(drift));
}

double TruthMs(int64_t realNs) {
  // Positive when the watch reads ahead of host local time.
  return static_cast<double>(WatchNs(realNs) - HostLocalNs(realNs)) / 1e6;
}

void ClockSet(int64_t realNs, int64_t watchNs) {
  // The rate stays. Drift is counted again from this new base.
  g_baseRealNs = realNs;
  g_baseWatchNs = watchNs;
}

double ClockRatePpm() { return g_ratePpm; }

CalendarTime NaiveToCalendar(int64_t naiveNs) {
  int64_t seconds = FloorDiv(naiveNs, kNsPerSecond);
  time_t t = static_cast<time_t>(seconds);
  tm fields{};
  gmtime_r(&t, &fields);
  CalendarTime reading{};
  reading.year = fields.tm_year + 1900;
  reading.month = fields.tm_mon + 1;
  reading.day = fields.tm_mday;
  reading.hour = fields.tm_hour;
  reading.minute = fields.tm_min;
  reading.second = fields.tm_sec;
  // Since seconds is floored, nanos stays within 0..999999999.
  reading.nanos = naiveNs - seconds * kNsPerSecond;
  return reading;
}

bool CalendarToNaive(const CalendarTime& in, int64_t& naiveNs) {
  // Day up to 31 is only a coarse bound; the month's own length is checked after timegm.
  if (in.year < 1970 || in.year > 9999 || in.month < 1 || in.month > 12 || in.day < 1 ||
      in.day > 31 || in.hour < 0 || in.hour > 23 || in.minute < 0 || in.minute > 59 ||
      in.second < 0 || in.second > 59 || in.nanos < 0 || in.nanos >= kNsPerSecond)
    return false;
  tm fields{};
  fields.tm_year = in.year - 1900;
  fields.tm_mon = in.month - 1;
  fields.tm_mday = in.day;
  fields.tm_hour = in.hour;
  fields.tm_min = in.minute;
  fields.tm_sec = in.second;
  time_t seconds = timegm(&fields);
  // timegm normalises an impossible date (31 April); such a date is refused.
  if (fields.tm_mday != in.day || fields.tm_mon != in.month - 1) return false;
  naiveNs = static_cast<int64_t>(seconds) * kNsPerSecond + in.nanos;
  return true;
}
