// POSIX side of the seam: the system's zones are the Windows zones CLDR maps
// (platform/posix/zone_source.h), each with ICU's rules near today. The
// identifier is the Windows zone ID, which is also the standard name the zone
// in force carries; the daylight name replaces "Standard Time" with "Daylight
// Time"; there is no map id.
#include <cstdlib>
#include <cstring>

#include "platform/portable/text.h"
#include "platform/posix/zone_source.h"
#include "platform/zones.h"

bool ReadSystemZones(ZoneStorageRealloc allocate, ZoneRecord** records, int* count) {
  *records = nullptr;
  *count = 0;
  const std::vector<WindowsZone>& zones = WindowsZones();
  if (zones.empty()) return true;
  auto* list = static_cast<ZoneRecord*>(allocate(nullptr, zones.size() * sizeof(ZoneRecord)));
  if (list == nullptr) return false;
  for (size_t i = 0; i < zones.size(); ++i) {
    const WindowsZone& zone = zones[i];
    ZoneRecord& record = list[i];
    memset(&record, 0, sizeof record);
    CopyTextBounded(record.keyName, zone.id.c_str(), sizeof record.keyName);
    CopyTextBounded(record.display, zone.display.c_str(), sizeof record.display);
    CopyAsUtf16(zone.id, record.standardName, kZoneNameUnits);
    CopyAsUtf16(DaylightNameOf(zone.id), record.daylightName, kZoneNameUnits);
    record.rules = zone.rules;
    record.minutesEast = -zone.rules.Bias;  // the standard offset, as the display states it
  }
  *records = list;
  *count = static_cast<int>(zones.size());
  return true;
}
