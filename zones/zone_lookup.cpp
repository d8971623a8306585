// Look-ups in the zone catalogue: by index, by key name, by standard name, and
// the zone list.
#include <cstdio>
#include <cstring>

#include "platform/portable/text.h"
#include "zones/zone_catalogue.h"
#include "zones/zone_catalogue_state.h"

namespace {

// The built record at index, building first when the catalogue is empty.
const TimeZoneEntry* EntryFor(int index) {
  // A failed build or an index outside 0..count-1 both give null, so every by-index getter returns
  // false and leaves the caller's buffer untouched.
  if (!EnsureZoneCatalogue()) return nullptr;
  return ZoneEntryAt(index);
}

// A name into a TIME_ZONE_INFORMATION field: 31 units and the terminator, the
// rest zeroed.
void CopyInfoName(char16_t (&dest)[32], const char16_t* source) {
  // Zeroing all 32 units first leaves no stale units after the terminator that CopyTextBounded
  // writes within its 32-unit limit.
  memset(dest, 0, sizeof dest);
  CopyTextBounded(dest, source, 32);
}

}  // namespace

bool GetZoneDisplay(int index, char* display) {
  const TimeZoneEntry* entry = EntryFor(index);
  if (entry == nullptr) return false;
  CopyTextBounded(display, entry->display, kZoneDisplayBytes);
  return true;
}

bool GetZoneName(int which, int index, char16_t* name) {
  const TimeZoneEntry* entry = EntryFor(index);
  if (entry == nullptr) return false;
  // Only the value 2 selects the daylight name, so 0, 1 or any other value yields the standard
  // name.
  CopyTextBounded(name, which == 2 ? entry->daylightName : entry->standardName, kZoneNameUnits);
  return true;
}

bool GetStandardName(int index, char16_t* name) { return GetZoneName(1, index, name); }

bool GetZoneKeyName(int index, char* keyName) {
  const TimeZoneEntry* entry = EntryFor(index);
  if (entry == nullptr) return false;
  CopyTextBounded(keyName, entry->keyName, kZoneKeyNameBytes);
  return true;
}

bool GetZoneInfo(int index, ZoneInformation* info) {
  const TimeZoneEntry* entry = EntryFor(index);
  if (entry == nullptr) return false;
  info->Bias = entry->rules.Bias;
  info->StandardDate = entry->rules.StandardDate;
  info->StandardBias = entry->rules.StandardBias;
  info->DaylightDate = entry->rules.DaylightDate;
  info->DaylightBias = entry->rules.DaylightBias;
  CopyInfoName(info->StandardName, entry->standardName);
  CopyInfoName(info->DaylightName, entry->daylightName);
  return true;
}

bool GetZoneTzi(int index, TziRecord* tzi) {
  const TimeZoneEntry* entry = EntryFor(index);
  if (entry == nullptr) return false;
  *tzi = entry->rules;
  return true;
}

int FindZoneByKeyName(const char* keyName) {
  if (keyName == nullptr || !EnsureZoneCatalogue()) return -1;
  // The loop ends when ZoneEntryAt returns null at index g_count, so no count is read; strcmp
  // makes the match case-sensitive.
  for (int i = 0; const TimeZoneEntry* entry = ZoneEntryAt(i); ++i) {
    if (strcmp(entry->keyName, keyName) == 0) return i;
  }
  return -1;
}

int FindZoneByStandardName(const char16_t* name) {
  if (name == nullptr || !EnsureZoneCatalogue()) return -1;
  for (int i = 0; const TimeZoneEntry* entry = ZoneEntryAt(i); ++i) {
    size_t k = 0;
    while (entry->standardName[k] != 0 && entry->standardName[k] == name[k]) ++k;
    // The scan stops at the first unequal unit or at the entry's terminator; equal units there
    // mean both strings end together. For "Tokyo" against "Tokyo X" it stops at k = 5 with 0
    // against ' ', so there is no match.
    if (entry->standardName[k] == name[k]) return i;
  }
  return -1;
}

bool GetZoneInfoByKeyName(const char* keyName, ZoneInformation* info) {
  int index = FindZoneByKeyName(keyName);
  // GetZoneInfo runs only with an index that was found; -1 short-circuits to false.
  return index >= 0 && GetZoneInfo(index, info);
}

bool GetStandardNameByKeyName(const char* keyName, char16_t* name) {
  int index = FindZoneByKeyName(keyName);
  return index >= 0 && GetStandardName(index, name);
}

int PrintTimeZoneList(ZoneListWriter write) {
  if (write == nullptr || !EnsureZoneCatalogue()) return -1;
  int written = 0;
  // written serves both as the index into the catalogue and as the returned count.
  for (; const TimeZoneEntry* entry = ZoneEntryAt(written); ++written) {
    // The buffer has room for two full fields, four tabs, the '\r' and the terminator, with bytes
    // to spare.
    char line[kZoneKeyNameBytes + kZoneDisplayBytes + 8];
    int length = snprintf(line, sizeof line, "%s\t\t\t\t%s\r", entry->keyName, entry->display);
    // A negative snprintf result writes nothing for this zone.
    if (length < 0) continue;
    // snprintf returns the length it would have written, so the size is capped at sizeof line - 1
    // to pass only bytes actually in the buffer.
    size_t size =
        static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    write(line, size);
  }
  return written;
}
