// Building the zone catalogue from the system's list of zones.
#include <algorithm>
#include <cstdlib>

#include "zones/zone_catalogue.h"
#include "zones/zone_catalogue_state.h"

namespace {

// The built records, sorted by minutesEast; a count of 0 means empty, and EnsureZoneCatalogue then
// builds again.
TimeZoneEntry* g_entries = nullptr;
int g_count = 0;
// Null means plain realloc is used.
ZoneStorageRealloc g_realloc = nullptr;

void* GrowStorage(void* block, size_t bytes) {
  return g_realloc != nullptr ? g_realloc(block, bytes) : realloc(block, bytes);
}

}  // namespace

bool LoadTimeZoneCatalogue() {
  // Releasing first means a failed read leaves the catalogue empty rather than holding the old
  // records.
  ReleaseTimeZoneCatalogue();
  TimeZoneEntry* entries = nullptr;
  int count = 0;
  if (!ReadSystemZones(GrowStorage, &entries, &count)) return false;
  // An empty list is still a successful build, but g_count stays 0, so the next look-up reads the
  // system's list again.
  if (count == 0) {
    free(entries);
    return true;
  }
  // A stable sort keeps the system's order among zones with equal minutesEast.
  std::stable_sort(entries, entries + count, [](const TimeZoneEntry& a, const TimeZoneEntry& b) {
    return a.minutesEast < b.minutesEast;
  });
  g_entries = entries;
  g_count = count;
  return true;
}

void ReleaseTimeZoneCatalogue() {
  free(g_entries);
  g_entries = nullptr;
  g_count = 0;
}

bool EnsureZoneCatalogue() { return g_count != 0 || LoadTimeZoneCatalogue(); }

const TimeZoneEntry* ZoneEntryAt(int index) {
  if (index < 0 || index >= g_count) return nullptr;
  return &g_entries[index];
}

int GetTimeZoneCount() { return EnsureZoneCatalogue() ? g_count : 0; }

void SetZoneStorageRealloc(ZoneStorageRealloc allocate) { g_realloc = allocate; }
