// Matching the zone in force to a row of the watch's zone tables.
#include <cstring>

#include "platform/portable/text.h"
#include "zones/watch_zones.h"

namespace {

bool TableOf(int tableType, const WatchZoneRow** rows, int* count) {
  if (tableType == 1) {
    *rows = WatchZoneTable1;
    *count = kWatchZoneTable1Rows;
    return true;
  }
  if (tableType == 2) {
    *rows = WatchZoneTable2;
    *count = kWatchZoneTable2Rows;
    return true;
  }
  return false;
}

bool SameZoneName(const char* rowName, const char* name) {
  size_t i = 0;
  for (; rowName[i] != 0; ++i) {
    if (AsciiUpper(rowName[i]) != AsciiUpper(name[i])) return false;
  }
  return name[i] == 0;
}

// Copies text into the caller's buffer, never past size bytes, cut and terminated.
void CopyToCaller(char* dest, int size, const char* text) {
  if (dest == nullptr || size <= 0) return;
  CopyTextBounded(dest, text, static_cast<size_t>(size));
}

}  // namespace

int FindWatchZoneByName(int tableType, const char* name) {
  const WatchZoneRow* rows = nullptr;
  int count = 0;
  if (name == nullptr || !TableOf(tableType, &rows, &count)) return -1;
  for (int row = 0; row < count; ++row) {
    if (SameZoneName(rows[row].zoneName, name)) return row;
  }
  return -1;
}

bool ZoneRulesEqual(const TziRecord& tzi, const ZoneRules& zone, bool full) {
  if (tzi.Bias != zone.Bias) return false;
  if (!full) return true;
  return tzi.StandardBias == zone.StandardBias && tzi.DaylightBias == zone.DaylightBias &&
         memcmp(&tzi.StandardDate, &zone.StandardDate, sizeof(OsSystemTime)) == 0 &&
         memcmp(&tzi.DaylightDate, &zone.DaylightDate, sizeof(OsSystemTime)) == 0;
}

int FindWatchZoneByRules(int tableType, const ZoneRules& zone) {
  const WatchZoneRow* rows = nullptr;
  int count = 0;
  if (!TableOf(tableType, &rows, &count)) return -1;
  // Type 1 rows carry no daylight-saving rule, so only the bias can tell.
  bool full = tableType == 2;
  for (int row = 0; row < count; ++row) {
    int index = FindZoneByKeyName(rows[row].zoneName);
    TziRecord tzi;
    if (index >= 0 && GetZoneTzi(index, &tzi) && ZoneRulesEqual(tzi, zone, full)) return row;
  }
  return -1;
}

int MatchWindowsZoneToWatch(int tableType, char* name, int size) {
  ZoneInForce zone;
  ReadZoneInForce(&zone);

  // The look-ups work on a name of their own; the caller's buffer gets a copy
  // that fits it.
  char lookedUp[kZoneKeyNameBytes];
  CopyTextBounded(lookedUp, zone.standardName, sizeof lookedUp);
  CopyToCaller(name, size, lookedUp);

  int row = FindWatchZoneByName(tableType, lookedUp);
  if (row >= 0) return row;

  if (!LoadTimeZoneCatalogue()) return kWatchZoneNoMatch;

  int index = FindZoneByStandardName(zone.standardNameUtf16);
  if (index >= 0 && GetZoneKeyName(index, lookedUp)) {
    CopyToCaller(name, size, lookedUp);
    row = FindWatchZoneByName(tableType, lookedUp);
    if (row >= 0) return row;
  }

  row = FindWatchZoneByRules(tableType, zone.rules);
  return row >= 0 ? row : kWatchZoneNoMatch;
}
