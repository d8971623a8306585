// Win32 side of the seam: the zone in force from GetTimeZoneInformation, its
// standard name converted into the ANSI code page.
#include <cstring>

#include "platform/win32/registry/registry.h"
#include "platform/zones.h"

void ReadZoneInForce(ZoneInForce* zone) {
  OsTimeZoneInformation info{};
  const uint32_t id = OsGetTimeZoneInformation(&info);
  memset(zone, 0, sizeof *zone);
  // One unit more than the record's field, always zero: a name that fills the
  // whole field is still terminated.
  memcpy(zone->standardNameUtf16, info.StandardName, sizeof info.StandardName);
  zone->standardNameUtf16[kZoneInForceNameUnits - 1] = 0;
  if (OsWideToAnsi(zone->standardNameUtf16, zone->standardName,
                   static_cast<int>(sizeof zone->standardName)) <= 0) {
    zone->standardName[0] = 0;
  }
  zone->standardName[sizeof zone->standardName - 1] = 0;
  zone->rules.Bias = info.Bias;
  zone->rules.StandardBias = info.StandardBias;
  zone->rules.DaylightBias = info.DaylightBias;
  zone->rules.StandardDate = info.StandardDate;
  zone->rules.DaylightDate = info.DaylightDate;
  // TIME_ZONE_ID_INVALID (the call failed) tells no more than unknown.
  zone->daylight = id == OS_TIME_ZONE_ID_DAYLIGHT   ? ZoneDaylight::kDaylight
                   : id == OS_TIME_ZONE_ID_STANDARD ? ZoneDaylight::kStandard
                                                    : ZoneDaylight::kUnknown;
}
