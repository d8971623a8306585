// The watch's two zone tables and the matching of the zone in force
// to a row. A row's position is the zone number the watch understands.
//
// Table type 1 (standard firmware zone table): 30 rows, no daylight-saving column.
// Table type 2 (extended firmware zone table): 43 rows with a daylight-saving
// code, among them fixed-offset rows without a city ("UT-9" .. "UT 3").
#pragma once

#include <cstdint>

#include "platform/zones.h"
#include "zones/zone_catalogue.h"

struct WatchZoneRow {
  char label[5];          // four characters (blanks included) and a zero byte
  int8_t offsetQuarters;  // standard offset from UTC in quarter hours
  int8_t dstCode;         // type 2: -2 no rule, 0..4 the rule followed; type 1: always -2
  char zoneName[256];     // registry key name, or a placeholder such as "(GMT-09)"
};

constexpr int kWatchZoneTable1Rows = 30;
constexpr int kWatchZoneTable2Rows = 43;
constexpr int8_t kWatchNoDst = -2;  // also the DST byte of request 0x52 for daylight time off

extern const WatchZoneRow WatchZoneTable1[kWatchZoneTable1Rows];
extern const WatchZoneRow WatchZoneTable2[kWatchZoneTable2Rows];

// The first row whose zoneName equals name, letters A to Z compared without
// regard to case; -1 when none, or for a table type other than 1 or 2.
int FindWatchZoneByName(int tableType, const char* name);

// True when the bias matches and, when full, also both biases and both
// transition dates byte for byte.
bool ZoneRulesEqual(const TziRecord& tzi, const ZoneRules& zone, bool full);

// The first row whose zone, looked up in the catalogue by key name, has the
// same rules as zone (bias only for type 1, full rules for type 2); -1 when
// none, or for a table type other than 1 or 2.
int FindWatchZoneByRules(int tableType, const ZoneRules& zone);

// The row of the given table for the Windows zone in force, or -2 when none
// matches. Tries the zone's standard name, then its registry key name through
// the catalogue, then its rules. name (size bytes; the setter passes 256) is
// left holding the name last looked up, cut to fit and terminated when size > 0.
constexpr int kWatchZoneNoMatch = -2;
int MatchWindowsZoneToWatch(int tableType, char* name, int size);
