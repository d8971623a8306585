// POSIX side of the seam: the zone in force, named after its Windows zone
// (from ICU, so that the name agrees with the standard names of the zone
// list), with the C library's rules and daylight state, like the local time.
#include <unicode/unistr.h>

#include <cstring>
#include <string>

#include "platform/portable/text.h"
#include "platform/posix/zone_source.h"
#include "platform/zones.h"

void ReadZoneInForce(ZoneInForce* zone) {
  const HostZone host = CurrentHostZone();
  memset(zone, 0, sizeof *zone);
  // A zone CLDR maps to no Windows zone keeps its IANA name (or TZ's value),
  // which no row or zone of the list matches; its rules may still.
  const std::string& name = host.windowsId.empty() ? host.ianaId : host.windowsId;
  // The record holds 31 units of the name, as the system's zone information does.
  CopyAsUtf16(name, zone->standardNameUtf16, kZoneInForceNameUnits - 1);
  std::string narrow;
  icu::UnicodeString(zone->standardNameUtf16).toUTF8String(narrow);
  CopyTextBounded(zone->standardName, narrow.c_str(), sizeof zone->standardName);
  zone->rules = host.rules;
  if (zone->rules.StandardDate.wMonth == 0) {
    zone->daylight = ZoneDaylight::kUnknown;
  } else {
    zone->daylight = host.daylightNow ? ZoneDaylight::kDaylight : ZoneDaylight::kStandard;
  }
}
