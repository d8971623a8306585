// The watch zone matching natively, on the zones ICU gives: for every TZ of
// the Wine zone test the rows must be the ones tests/data/zone_cases.txt
// lists, which are Wine's rows except where CLDR names another zone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zones.h"
#include "posix/tz_scope.h"
#include "zones/watch_zones.h"
#include "zones/zone_catalogue.h"

namespace {

struct ZoneCase {
  std::string tz;
  std::string wineZone;
  int wineRow1;
  int wineRow2;
  std::string cldrZone;
  int row1;
  int row2;
};

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

std::vector<ZoneCase> ReadZoneCases() {
  std::vector<ZoneCase> cases;
  std::ifstream file(ORV_SOURCE_DIR "/tests/data/zone_cases.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    for (std::string field; std::getline(columns, field, '|');) fields.push_back(Trim(field));
    if (fields.size() != 7) {
      ADD_FAILURE() << "malformed line: " << line;
      continue;
    }
    cases.push_back({fields[0], fields[1], std::stoi(fields[2]), std::stoi(fields[3]), fields[4],
                     std::stoi(fields[5]), std::stoi(fields[6])});
  }
  return cases;
}

std::string StandardNameInForce() {
  ZoneInForce zone;
  ReadZoneInForce(&zone);
  return zone.standardName;
}

TEST(PosixZoneMatchTest, EveryTzOfTheWineTestMatchesTheListedRows) {
  const std::vector<ZoneCase> cases = ReadZoneCases();
  ASSERT_GE(cases.size(), 10u);
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.tz);
    TzScope tz(c.tz.c_str());
    ASSERT_TRUE(LoadTimeZoneCatalogue());
    EXPECT_EQ(StandardNameInForce(), c.cldrZone);
    char name[256] = {};
    EXPECT_EQ(MatchWindowsZoneToWatch(1, name, sizeof name), c.row1);
    EXPECT_EQ(MatchWindowsZoneToWatch(2, name, sizeof name), c.row2);
    // Rows differ from Wine's only where Wine names another zone.
    if (c.cldrZone == c.wineZone) {
      EXPECT_EQ(c.row1, c.wineRow1);
      EXPECT_EQ(c.row2, c.wineRow2);
    }
  }
  ReleaseTimeZoneCatalogue();
}

TEST(PosixZoneMatchTest, TheCatalogueHoldsEveryZoneTheTablesName) {
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_GE(GetTimeZoneCount(), 130);
  for (const WatchZoneRow& row : WatchZoneTable2) {
    if (row.zoneName[0] == '(') continue;  // the fixed-offset rows name no zone
    EXPECT_GE(FindZoneByKeyName(row.zoneName), 0) << row.zoneName;
  }
  ReleaseTimeZoneCatalogue();
}

}  // namespace
