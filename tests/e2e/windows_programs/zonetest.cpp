// The zone catalogue and the watch zone matching on a real registry.
//
//   zonetest        the zone in force and its rows:
//                     count=<zones in the catalogue>
//                     standard=<standard name of the zone in force>
//                     key=<its key name through the catalogue, or "-">
//                     rules=<Bias> <StandardBias> <DaylightBias> <StandardDate>
//                           <DaylightDate> (each date as its eight members)
//                     type1=<row> name=<name last looked up>
//                     type2=<row> name=<name last looked up>
//   zonetest list   the catalogue as PrintTimeZoneList writes it, then
//                   "count=<zones written>"
//
// Exit status 0, or 1 when the catalogue cannot be built.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/os.h"
#include "platform/zones.h"
#include "zones/watch_zones.h"
#include "zones/zone_catalogue.h"

namespace {

void WriteStdout(const char* text, size_t length) { fwrite(text, 1, length, stdout); }

int ListZones() {
  int written = PrintTimeZoneList(WriteStdout);
  printf("count=%d\n", written);
  return written < 0 ? 1 : 0;
}

int ShowZoneInForce() {
  if (!LoadTimeZoneCatalogue()) {
    printf("catalogue not built\n");
    return 1;
  }
  printf("count=%d\n", GetTimeZoneCount());

  ZoneInForce inForce;
  ReadZoneInForce(&inForce);
  printf("standard=%s\n", inForce.standardName);
  char text[kZoneKeyNameBytes] = {};
  int index = FindZoneByStandardName(inForce.standardNameUtf16);
  if (index < 0 || !GetZoneKeyName(index, text)) strcpy(text, "-");
  printf("key=%s\n", text);
  const ZoneRules& zone = inForce.rules;
  printf("rules=%ld %ld %ld", static_cast<long>(zone.Bias), static_cast<long>(zone.StandardBias),
         static_cast<long>(zone.DaylightBias));
  for (const OsSystemTime* date : {&zone.StandardDate, &zone.DaylightDate}) {
    printf(" %u %u %u %u %u %u %u %u", date->wYear, date->wMonth, date->wDayOfWeek, date->wDay,
           date->wHour, date->wMinute, date->wSecond, date->wMilliseconds);
  }
  printf("\n");

  for (int type = 1; type <= 2; ++type) {
    char name[256];
    memset(name, 0, sizeof name);
    int row = MatchWindowsZoneToWatch(type, name, sizeof name);
    printf("type%d=%d name=%s\n", type, row, name);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "list") == 0) return ListZones();
  return ShowZoneInForce();
}
