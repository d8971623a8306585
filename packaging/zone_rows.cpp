// Prints the watch's two zone tables (zones/watch_zone_tables.cpp), one row a
// line: table type, row number, the label the watch shows, the standard
// offset in quarter hours, the daylight-saving code (-2: none) and the zone
// the row stands for, separated by tabs. packaging/doc_sections.py makes the
// lists of the README, the man page of orv2set and the zip's README.txt from
// it, so that the lists the user reads for tz= are the program's own.
// Usage: orv2zonerows
#include <cstdio>

#include "zones/watch_zones.h"

namespace {

void PrintTable(int type, const WatchZoneRow* rows, int count) {
  for (int row = 0; row < count; ++row)
    std::printf("%d\t%d\t%s\t%d\t%d\t%s\n", type, row, rows[row].label, rows[row].offsetQuarters,
                rows[row].dstCode, rows[row].zoneName);
}

}  // namespace

int main() {
  PrintTable(1, WatchZoneTable1, kWatchZoneTable1Rows);
  PrintTable(2, WatchZoneTable2, kWatchZoneTable2Rows);
  return 0;
}
