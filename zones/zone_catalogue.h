// The catalogue of time zones: one record per zone of the system's list
// (platform/zones.h; on Windows one per subkey of the registry's "Time Zones"
// key), built on first use, kept for the rest of the process and sorted by
// each zone's GMT offset, the one its display text states.
//
// Text widths: key name, display and map id are single-byte text of the
// system's code page; the standard and daylight names are UTF-16. Every text
// field is always zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "platform/portable/gmt_offset.h"
#include "platform/zones.h"

// A zone's rules as the catalogue holds them.
using TziRecord = ZoneRules;

// One zone as the system's list gives it (platform/zones.h).
using TimeZoneEntry = ZoneRecord;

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
bool GetZoneInfo(int index, ZoneInformation* info);
// The zone's rules as the catalogue holds them.
bool GetZoneTzi(int index, TziRecord* tzi);

// Index of the first zone whose name equals the given one exactly
// (case-sensitive); -1 when none or when the build fails.
int FindZoneByKeyName(const char* keyName);
int FindZoneByStandardName(const char16_t* name);

bool GetZoneInfoByKeyName(const char* keyName, ZoneInformation* info);
bool GetStandardNameByKeyName(const char* keyName, char16_t* name);

// Writes "%s\t\t\t\t%s\r" (key name, display) per zone through write; returns
// the number of zones written, -1 when the build fails.
typedef void (*ZoneListWriter)(const char* text, size_t length);
int PrintTimeZoneList(ZoneListWriter write);

// The storage allocator of the build (realloc by default; what it returns is
// released with free). Tests set one that fails to see how the build copes;
// null restores realloc.
void SetZoneStorageRealloc(ZoneStorageRealloc allocate);
