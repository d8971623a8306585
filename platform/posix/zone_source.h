// The Windows zones on Linux, taken from ICU: the Windows zone IDs with CLDR's
// mapping to IANA zones, each zone's standard offset and yearly daylight rule
// (platform/zones.h's ZoneRules), and the zone in force (ICU's host zone,
// which follows TZ, with the C library's rules). Used by the POSIX side of the
// seam (platform/posix/zone_list.cpp, platform/posix/zone_in_force.cpp) and by its tests.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/zones.h"

struct WindowsZone {
  std::string id;       // the Windows zone ID, also its standard name
  std::string ianaId;   // CLDR's zone for the ID in territory 001
  std::string display;  // "(GMT+01:00) Central European Time (Europe/Berlin)"
  ZoneRules rules;
};

// The rules of an IANA zone (any ID or alias ICU knows) in force around the
// given time (milliseconds since 1970 UTC). False when ICU does not know the ID.
bool IanaZoneRules(const std::string& ianaId, double whenMs, ZoneRules* rules);

// Every Windows zone CLDR maps, in the order Windows lists them (names
// compared without regard to case), built once per process from the rules
// near the time of the first call.
const std::vector<WindowsZone>& WindowsZones();

// The Windows zone ID of an IANA zone; empty when CLDR maps none.
std::string WindowsZoneIdOf(const std::string& ianaId);

// UTF-8 text into a UTF-16 field of units units, cut to units - 1 and
// terminated (ICU's conversion: a malformed sequence becomes U+FFFD).
void CopyAsUtf16(const std::string& text, char16_t* field, size_t units);

// "Pacific Standard Time" -> "Pacific Daylight Time"; other IDs stay as they are.
std::string DaylightNameOf(const std::string& windowsId);

// The rules of the zone in force in the year of now, from the C library
// (platform/posix/local_zone.cpp), and whether daylight time is in force at now.
void LocalZoneRules(time_t now, ZoneRules* rules, bool* daylightNow);

// The zone in force: named by ICU's host zone (TZ, else /etc/localtime) and
// its Windows zone; its rules from the C library, like the local time. When
// ICU's zone keeps other offsets than the C library's, it names nothing: the
// Windows zone is empty and the name is TZ's value.
struct HostZone {
  std::string ianaId;
  std::string windowsId;  // empty when CLDR maps none, or ICU's zone is not the local one
  ZoneRules rules;
  bool daylightNow;
};
HostZone CurrentHostZone();
