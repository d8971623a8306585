// The rules of the zone in force from the C library, which follows TZ and the
// system's zone data (kept up to date by the distribution, where ICU's own
// copy may be years older). The year's offset changes are found by sampling
// localtime_r and narrowing each change to the second; a year with exactly
// two changes between two offsets gives a yearly rule, the larger offset being
// daylight time (so a zone whose data calls winter its daylight time, as
// Europe/Dublin's does, still reads as Windows has it).
#include <time.h>

#include <cstring>
#include <vector>

#include "platform/portable/calendar.h"
#include "platform/posix/zone_source.h"

namespace {

constexpr time_t kStepSeconds = 6 * 3600;  // offsets never change twice within it

long OffsetAt(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

struct Change {
  time_t at;  // the first second of the new offset
  long before;
  long after;
};

// Every change of offset in [from, to).
std::vector<Change> ChangesBetween(time_t from, time_t to) {
  std::vector<Change> changes;
  long previous = OffsetAt(from);
  for (time_t t = from; t < to; t += kStepSeconds) {
    const time_t next = t + kStepSeconds;
    const long offset = OffsetAt(next);
    if (offset == previous) continue;
    time_t low = t;      // still the old offset
    time_t high = next;  // already the new one
    while (high - low > 1) {
      const time_t middle = low + (high - low) / 2;
      (OffsetAt(middle) == previous ? low : high) = middle;
    }
    changes.push_back({high, previous, offset});
    previous = offset;
  }
  return changes;
}

// The change as a relative date: the wall-clock time just before it, as a
// weekday of a week of the month (5 when it falls in the month's last seven days).
OsSystemTime RelativeDate(const Change& change) {
  const time_t wall = change.at + change.before;
  struct tm fields;
  gmtime_r(&wall, &fields);
  const int year = fields.tm_year + 1900;
  const int month = fields.tm_mon + 1;
  OsSystemTime date{};
  date.wMonth = static_cast<uint16_t>(month);
  date.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  date.wDay = static_cast<uint16_t>(
      fields.tm_mday + 7 > DaysInMonth(year, month) ? 5 : (fields.tm_mday - 1) / 7 + 1);
  date.wHour = static_cast<uint16_t>(fields.tm_hour);
  date.wMinute = static_cast<uint16_t>(fields.tm_min);
  date.wSecond = static_cast<uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
  return date;
}

}  // namespace

void LocalZoneRules(time_t now, ZoneRules* rules, bool* daylightNow) {
  tzset();
  memset(rules, 0, sizeof *rules);
  *daylightNow = false;
  const long offsetNow = OffsetAt(now);
  struct tm today;
  gmtime_r(&now, &today);
  struct tm yearStart = {};
  yearStart.tm_year = today.tm_year;
  yearStart.tm_mday = 1;
  const time_t from = timegm(&yearStart);
  yearStart.tm_year += 1;
  const time_t to = timegm(&yearStart);

  const std::vector<Change> changes = ChangesBetween(from, to);
  const bool yearly = changes.size() == 2 && changes[0].before == changes[1].after &&
                      changes[0].after == changes[1].before;
  if (!yearly) {
    // One offset all year, or changes no yearly rule describes: the offset now.
    rules->Bias = static_cast<int32_t>(-offsetNow / 60);
    return;
  }
  const long standard = changes[0].before < changes[0].after ? changes[0].before : changes[0].after;
  const long daylight = changes[0].before < changes[0].after ? changes[0].after : changes[0].before;
  const Change& intoDaylight = changes[0].after == daylight ? changes[0] : changes[1];
  const Change& intoStandard = changes[0].after == standard ? changes[0] : changes[1];
  rules->Bias = static_cast<int32_t>(-standard / 60);
  rules->DaylightBias = static_cast<int32_t>(-(daylight - standard) / 60);
  rules->StandardDate = RelativeDate(intoStandard);
  rules->DaylightDate = RelativeDate(intoDaylight);
  *daylightNow = offsetNow == daylight;
}
