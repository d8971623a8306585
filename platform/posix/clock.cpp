// POSIX side of the seam: the system clock as file time, the calendar
// conversions of the Windows calls, local time through the C library (so TZ
// is honoured), and the sleeps.
#include <errno.h>
#include <time.h>

#include <cstdint>

#include "platform/portable/calendar.h"
#include "platform/os.h"
#include "platform/precise_clock.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;  // file time counts 100 ns
constexpr uint64_t kUnitsPerMs = 10000;
constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600;
// The largest file time the Windows calls convert (the top bit must be clear).
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;
constexpr int kMaxYear = 30827;

void FieldsFromTm(const struct tm& tm, uint16_t ms, OsSystemTime* out) {
  out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out->wDay = static_cast<uint16_t>(tm.tm_mday);
  out->wHour = static_cast<uint16_t>(tm.tm_hour);
  out->wMinute = static_cast<uint16_t>(tm.tm_min);
  out->wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second
  out->wMilliseconds = ms;
}

// The local calendar fields of a Unix time through the C library.
bool LocalFields(int64_t unixSeconds, uint16_t ms, OsSystemTime* out) {
  // localtime_r need not look at TZ again; tzset makes a changed TZ count.
  tzset();
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return false;
  if (tm.tm_year + 1900 < 1601 || tm.tm_year + 1900 > kMaxYear) return false;
  FieldsFromTm(tm, ms, out);
  return true;
}

// The whole duration, whatever signal comes.
void PauseMs(uint32_t ms) {
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(ms / 1000);
  wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void SleepMs(uint32_t ms) {
  if (StopRequested()) return;
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(ms / 1000);
  wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal cuts nanosleep short: sleep the rest, unless it asked for a stop.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR && !StopRequested()) {
  }
}

}  // namespace

uint64_t OsGetSystemTimeAsFileTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec + kUnixEpochSeconds) * kUnitsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100u;
}

// CLOCK_REALTIME already counts in nanoseconds; the file time keeps 100 ns of them.
uint64_t OsGetPreciseSystemTimeAsFileTime() { return OsGetSystemTimeAsFileTime(); }

uint64_t OsPreciseClockStepUnits() {
  struct timespec resolution;
  if (clock_getres(CLOCK_REALTIME, &resolution) != 0) return 1;
  const uint64_t ns = static_cast<uint64_t>(resolution.tv_sec) * 1000000000u +
                      static_cast<uint64_t>(resolution.tv_nsec);
  // Rounded up to whole file-time units.
  return ns <= 100 ? 1 : (ns + 99) / 100;
}

uint64_t OsSteadyClockUnits() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kUnitsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100u;
}

bool OsFileTimeToSystemTime(uint64_t fileTime, OsSystemTime* out) {
  if (fileTime > kMaxFileTime) return false;
  const int64_t seconds = static_cast<int64_t>(fileTime / kUnitsPerSecond);
  const int64_t days = seconds / kSecondsPerDay;
  const int64_t inDay = seconds % kSecondsPerDay;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  // Day 0 of the file time is 1601-01-01, a Monday.
  CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
  out->wYear = static_cast<uint16_t>(year);
  out->wMonth = static_cast<uint16_t>(month);
  out->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);
  out->wDay = static_cast<uint16_t>(day);
  out->wHour = static_cast<uint16_t>(inDay / 3600);
  out->wMinute = static_cast<uint16_t>(inDay / 60 % 60);
  out->wSecond = static_cast<uint16_t>(inDay % 60);
  out->wMilliseconds = static_cast<uint16_t>(fileTime % kUnitsPerSecond / kUnitsPerMs);
  return true;
}

bool OsSystemTimeToFileTime(const OsSystemTime* in, uint64_t* fileTime) {
  // The day of the week is ignored, as SystemTimeToFileTime does.
  if (in->wYear < 1601 || in->wYear > kMaxYear || in->wMonth < 1 || in->wMonth > 12 ||
      in->wDay < 1 || in->wDay > DaysInMonth(in->wYear, in->wMonth) || in->wHour > 23 ||
      in->wMinute > 59 || in->wSecond > 59 || in->wMilliseconds > 999)
    return false;
  const int64_t days = DaysFromCivil(in->wYear, in->wMonth, in->wDay) + kDaysFrom1601To1970;
  const int64_t seconds = days * kSecondsPerDay + in->wHour * 3600 + in->wMinute * 60 + in->wSecond;
  *fileTime = static_cast<uint64_t>(seconds) * kUnitsPerSecond + in->wMilliseconds * kUnitsPerMs;
  return true;
}

bool OsFileTimeToLocalSystemTime(uint64_t fileTime, OsSystemTime* out) {
  if (fileTime > kMaxFileTime) return false;
  const int64_t seconds = static_cast<int64_t>(fileTime / kUnitsPerSecond) - kUnixEpochSeconds;
  const uint16_t ms = static_cast<uint16_t>(fileTime % kUnitsPerSecond / kUnitsPerMs);
  return LocalFields(seconds, ms, out);
}

void OsGetLocalTime(OsSystemTime* out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (!LocalFields(now.tv_sec, static_cast<uint16_t>(now.tv_nsec / 1000000), out)) {
    // Outside what the calendar fields hold: the UTC reading rather than nothing.
    OsFileTimeToSystemTime(OsGetSystemTimeAsFileTime(), out);
  }
}

void OsSleep(uint32_t ms) { SleepMs(ms); }

void OsPause(uint32_t ms) { PauseMs(ms); }

uint32_t OsSleepEx(uint32_t ms, bool alertable) {
  // No I/O completion routines are queued on this side, so nothing ends the wait early.
  (void)alertable;
  SleepMs(ms);
  return 0;
}
