// The seam for time zones, in the core's terms: the list of the system's
// zones, each as one record the catalogue stores as it is, and the zone in
// force. Each side fills the same plain records from its own sources: the
// Win32 side from the registry's "Time Zones" key and GetTimeZoneInformation
// (platform/win32/registry/), the POSIX side from ICU and the C library
// (platform/posix/zone_list.cpp, platform/posix/zone_in_force.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// A zone's yearly rules, little-endian and laid out as the registry keeps them
// (so the Win32 side reads them straight into this record). Dates are in the
// relative form: year 0, wDay the week of the month (5 the last), the time the
// wall-clock time in force just before the change. A zone without daylight
// time has zeroed dates and biases.
struct ZoneRules {
  int32_t Bias;          // minutes; UTC = local standard time + Bias
  int32_t StandardBias;  // added to Bias during standard time
  int32_t DaylightBias;  // added to Bias during daylight time
  OsSystemTime StandardDate;
  OsSystemTime DaylightDate;
};
static_assert(sizeof(ZoneRules) == 44, "the registry's layout of a zone's rules");

// A zone's rules with both its names, in the layout of the system's zone
// information record: what the catalogue's GetZoneInfo hands out, and what
// the Win32 side reads the zone in force into.
struct ZoneInformation {
  int32_t Bias;
  char16_t StandardName[32];
  OsSystemTime StandardDate;
  int32_t StandardBias;
  char16_t DaylightName[32];
  OsSystemTime DaylightDate;
  int32_t DaylightBias;
};
static_assert(sizeof(ZoneInformation) == 172, "the system's layout of zone information");

constexpr size_t kZoneKeyNameBytes = 256;
constexpr size_t kZoneDisplayBytes = 256;
constexpr size_t kZoneNameUnits = 128;
constexpr size_t kZoneMapIdBytes = 64;

// One zone of the system's list. The identifier, display text and map id are
// 8-bit text of the system's code page; the standard and daylight names are
// UTF-16, as the catalogue hands them out. Every text field is terminated.
struct ZoneRecord {
  char keyName[kZoneKeyNameBytes];        // the zone's identifier, e.g. "Romance Standard Time"
  char display[kZoneDisplayBytes];        // "(GMT+01:00) ..."
  char16_t standardName[kZoneNameUnits];  // the name the zone in force carries when it is this one
  char16_t daylightName[kZoneNameUnits];
  char mapId[kZoneMapIdBytes];  // empty when the system has none
  ZoneRules rules;
  int32_t minutesEast;  // the standard offset the list is sorted by
};

// How the list's storage grows: realloc's contract; what it returns is
// released with free.
typedef void* (*ZoneStorageRealloc)(void* block, size_t bytes);

// The system's zones in its own order, in storage grown through allocate and
// handed to the caller (null with a count of 0 when there is no zone). False
// when the list cannot be read; nothing is handed over then.
bool ReadSystemZones(ZoneStorageRealloc allocate, ZoneRecord** records, int* count);

// Whether daylight time applies now in the zone in force; unknown for a zone
// without daylight time (and when the system cannot tell).
enum class ZoneDaylight { kUnknown, kStandard, kDaylight };

constexpr size_t kZoneInForceNameBytes = 256;
constexpr size_t kZoneInForceNameUnits = 33;  // 32 units and a terminator

struct ZoneInForce {
  // Its standard name, as 8-bit text of the system's code page, and the same
  // name in the UTF-16 form the catalogue's records hold (for looking it up there).
  char standardName[kZoneInForceNameBytes];
  char16_t standardNameUtf16[kZoneInForceNameUnits];
  ZoneRules rules;
  ZoneDaylight daylight;
};

// The zone in force now; every field is set, the names possibly empty.
void ReadZoneInForce(ZoneInForce* zone);
