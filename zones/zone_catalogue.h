// The catalogue of Windows time zones: one record per subkey of the registry's
// "Time Zones" key, built on first use, kept for the rest of the process and
// sorted by the GMT offset written in each zone's display text.
//
// Text widths: key name, display and map id are single-byte text of the ANSI
// code page; the standard and daylight names are UTF-16, as the registry's
// "Std" and "Dlt" values. Every text field is always zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// The registry value "TZI" of a zone.
using TziRecord = OsZoneTzi;

constexpr size_t kZoneKeyNameBytes = 256;
constexpr size_t kZoneDisplayBytes = 256;
constexpr size_t kZoneNameUnits = 128;
constexpr size_t kZoneMapIdBytes = 64;

struct TimeZoneEntry {
  char keyName[kZoneKeyNameBytes];           // the zone's registry subkey name
  char display[kZoneDisplayBytes];           // "Display", or built from the bias
  char16_t standardName[kZoneNameUnits];     // "Std", or the key name
  char16_t daylightName[kZoneNameUnits];     // "Dlt", or the key name
  char mapId[kZoneMapIdBytes];               // "MapID", or empty
  TziRecord tzi;                             // "TZI", or this year's "Dynamic DST"
};

// Build limits.
constexpr int kZoneRoomFirst = 100;
constexpr int kZoneRoomStep = 10;
constexpr int kZoneMaxCount = 1000;
constexpr int kZoneMaxFailures = 100;

// Builds afresh, replacing what was there. True when built (also with no zone);
// false leaves the catalogue empty.
bool LoadTimeZoneCatalogue();
// Frees the catalogue; the next look-up builds again.
void ReleaseTimeZoneCatalogue();

// Every operation below builds the catalogue first when it is empty.

// The zone count; 0 when the build fails.
int GetTimeZoneCount();

// By-index copies into the caller's buffer, which has room for the whole field
// (256 bytes for display and key name, 128 units for the names). False when the
// build fails or the index lies outside 0..count-1; the buffer is then untouched.
bool GetZoneDisplay(int index, char* display);
// which == 2 gives the daylight name; any other value the standard name.
bool GetZoneName(int which, int index, char16_t* name);
bool GetStandardName(int index, char16_t* name);
bool GetZoneKeyName(int index, char* keyName);
// Bias, dates and biases from the zone's rules; the names cut to the 31 units
// and terminator that the record holds.
bool GetZoneInfo(int index, OsTimeZoneInformation* info);
// The zone's rules as the catalogue holds them.
bool GetZoneTzi(int index, TziRecord* tzi);

// Index of the first zone whose name equals the given one exactly
// (case-sensitive); -1 when none or when the build fails.
int FindZoneByKeyName(const char* keyName);
int FindZoneByStandardName(const char16_t* name);

bool GetZoneInfoByKeyName(const char* keyName, OsTimeZoneInformation* info);
bool GetStandardNameByKeyName(const char* keyName, char16_t* name);

// Writes "%s\t\t\t\t%s\r" (key name, display) per zone through write; returns
// the number of zones written, -1 when the build fails.
typedef void (*ZoneListWriter)(const char* text, size_t length);
int PrintTimeZoneList(ZoneListWriter write);

// The catalogue's reader of ANSI values (see zones/registry_value.cpp).
// reserved is accepted for the registry's own signature and must be null.
long ReadRegistryValue(OsRegKey key, const char* valueName, uint32_t* reserved, uint32_t* type,
                       uint8_t* data, uint32_t* length);

// The sort key of a display text: the minutes east of GMT written after its
// "(GMT"; -6000 when it holds no "(GMT"; 0 for "(GMT)".
int ParseGmtOffset(const char* display);
constexpr int kNoGmtOffset = -6000;

// The display text built for a zone without "Display", e.g. "(GMT+05:30) India".
// Bounded by capacity, always terminated; the sign comes from bias itself.
void BuildZoneDisplay(int32_t bias, const char* keyName, char* display, size_t capacity);

// The storage allocator of the build (realloc by default; what it returns is
// released with free). Tests set one that fails to see how the build copes;
// null restores realloc.
typedef void* (*ZoneStorageRealloc)(void* block, size_t bytes);
void SetZoneStorageRealloc(ZoneStorageRealloc allocate);
