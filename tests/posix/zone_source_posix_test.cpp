// The zones from ICU and the C library: the rules of a handful of IANA zones,
// the zone in force under TZ, and the zone list with its records.
#include <gtest/gtest.h>
#include <strings.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/portable/gmt_offset.h"
#include "platform/posix/zone_source.h"
#include "platform/zones.h"
#include "zones/zone_catalogue.h"
#include "posix/tz_scope.h"

namespace {

constexpr double kSummer2026Ms = 1782901230000.0;  // 2026-07-01 10:20:30 UTC

OsSystemTime Date(int month, int weekday, int week, int hour) {
  return OsSystemTime{0,
                      static_cast<uint16_t>(month),
                      static_cast<uint16_t>(weekday),
                      static_cast<uint16_t>(week),
                      static_cast<uint16_t>(hour),
                      0,
                      0,
                      0};
}

std::string Text(const ZoneRules& t) {
  char text[160];
  snprintf(text, sizeof text, "bias %d/%d/%d std %u-%u wd%u w%u %u:%02u dlt %u-%u wd%u w%u %u:%02u",
           t.Bias, t.StandardBias, t.DaylightBias, t.StandardDate.wYear, t.StandardDate.wMonth,
           t.StandardDate.wDayOfWeek, t.StandardDate.wDay, t.StandardDate.wHour,
           t.StandardDate.wMinute, t.DaylightDate.wYear, t.DaylightDate.wMonth,
           t.DaylightDate.wDayOfWeek, t.DaylightDate.wDay, t.DaylightDate.wHour,
           t.DaylightDate.wMinute);
  return text;
}

struct ZoneCase {
  const char* iana;
  const char* windows;
  ZoneRules tzi;  // as the Windows registry holds the zone
};

const ZoneCase kZones[] = {
    // Last Sunday of October at 03:00 summer time, last Sunday of March at 02:00.
    {"Europe/Berlin",
     "W. Europe Standard Time",
     {-60, 0, -60, Date(10, 0, 5, 3), Date(3, 0, 5, 2)}},
    // First Sunday of November, second Sunday of March, both at 02:00.
    {"America/New_York",
     "Eastern Standard Time",
     {300, 0, -60, Date(11, 0, 1, 2), Date(3, 0, 2, 2)}},
    {"Asia/Kolkata", "India Standard Time", {-330, 0, 0, {}, {}}},
    // The southern summer: first Sunday of April at 03:00, first Sunday of October at 02:00.
    {"Australia/Sydney",
     "AUS Eastern Standard Time",
     {-600, 0, -60, Date(4, 0, 1, 3), Date(10, 0, 1, 2)}},
    {"UTC", "UTC", {0, 0, 0, {}, {}}},
    {"Asia/Kathmandu", "Nepal Standard Time", {-345, 0, 0, {}, {}}},
};

TEST(PosixZoneSourceTest, IanaZonesGiveTheRegistryRulesOfTheirWindowsZone) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    ZoneRules tzi{};
    ASSERT_TRUE(IanaZoneRules(c.iana, kSummer2026Ms, &tzi));
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    EXPECT_EQ(WindowsZoneIdOf(c.iana), c.windows);
  }
  ZoneRules tzi{};
  EXPECT_FALSE(IanaZoneRules("Nowhere/Atlantis", kSummer2026Ms, &tzi));
  EXPECT_EQ(WindowsZoneIdOf("Nowhere/Atlantis"), "");
}

TEST(PosixZoneSourceTest, TheCLibraryGivesTheSameRulesForTheZoneInForce) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    TzScope tz(c.iana);
    ZoneRules tzi{};
    bool daylight = true;
    LocalZoneRules(static_cast<time_t>(kSummer2026Ms / 1000), &tzi, &daylight);
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    // 1 July: summer time in Berlin and New York only.
    EXPECT_EQ(daylight, c.tzi.Bias == -60 || c.tzi.Bias == 300);
  }
}

TEST(PosixZoneSourceTest, TheZoneInForceReadsAsWindowsHasIt) {
  struct LocalCase {
    const char* tz;
    ZoneRules tzi;
    bool daylightInJuly;
  };
  const LocalCase cases[] = {
      // The zone data calls Irish winter time daylight time (a negative
      // saving); the larger offset is daylight time all the same.
      {"Europe/Dublin", {0, 0, -60, Date(10, 0, 5, 2), Date(3, 0, 5, 1)}, true},
      // No daylight time since 2022, whatever older data says.
      {"America/Mexico_City", {360, 0, 0, {}, {}}, false},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.tz);
    TzScope tz(c.tz);
    ZoneRules tzi{};
    bool daylight = !c.daylightInJuly;
    LocalZoneRules(static_cast<time_t>(kSummer2026Ms / 1000), &tzi, &daylight);
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    EXPECT_EQ(daylight, c.daylightInJuly);
  }
}

TEST(PosixZoneSourceTest, TheZoneInForceFollowsTz) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    TzScope tz(c.iana);
    ZoneInForce zone;
    memset(&zone, 0x5A, sizeof zone);
    ReadZoneInForce(&zone);
    EXPECT_STREQ(zone.standardName, c.windows);
    std::u16string expected;
    for (const char* p = c.windows; *p != 0; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(std::u16string(zone.standardNameUtf16), expected);
    EXPECT_EQ(Text(zone.rules), Text(c.tzi));
    // Daylight or standard time now as the C library sees it; unknown without a rule.
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const ZoneDaylight daylight = c.tzi.StandardDate.wMonth == 0 ? ZoneDaylight::kUnknown
                                  : local.tm_isdst > 0           ? ZoneDaylight::kDaylight
                                                                 : ZoneDaylight::kStandard;
    EXPECT_EQ(zone.daylight, daylight);
  }
}

TEST(PosixZoneSourceTest, AZoneIcuCannotReadIsNamedAfterTzAndKeepsTheLocalRules) {
  // ICU reads no rule strings and would name the system's zone instead.
  TzScope tz("XST-5:30");
  ZoneInForce zone;
  ReadZoneInForce(&zone);
  EXPECT_EQ(zone.daylight, ZoneDaylight::kUnknown);
  EXPECT_STREQ(zone.standardName, "XST-5:30");
  EXPECT_EQ(std::u16string(zone.standardNameUtf16), u"XST-5:30");
  EXPECT_EQ(zone.rules.Bias, -330);
}

TEST(PosixZoneSourceTest, TheNameInForceKeepsThirtyOneUnitsInBothForms) {
  // A TZ value ICU cannot read names the zone; the record keeps 31 units of it.
  TzScope tz("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ-2");
  ZoneInForce zone;
  ReadZoneInForce(&zone);
  EXPECT_STREQ(zone.standardName, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
  EXPECT_EQ(std::u16string(zone.standardNameUtf16), u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
  EXPECT_EQ(zone.rules.Bias, -120);
}

TEST(PosixZoneSourceTest, Utf16CopiesAreCutAndTerminated) {
  char16_t field[5];
  CopyAsUtf16("K\xC3\xB6ln", field, 5);
  EXPECT_EQ(std::u16string(field), u"K\u00f6ln");
  CopyAsUtf16("abcdefgh", field, 5);
  EXPECT_EQ(std::u16string(field), u"abcd");
  CopyAsUtf16("a\xFFz", field, 5);  // a byte that starts nothing
  EXPECT_EQ(std::u16string(field), u"a\uFFFDz");
}

TEST(PosixZoneSourceTest, DaylightNamesReplaceStandardTime) {
  EXPECT_EQ(DaylightNameOf("Pacific Standard Time"), "Pacific Daylight Time");
  EXPECT_EQ(DaylightNameOf("Pacific Standard Time (Mexico)"), "Pacific Daylight Time (Mexico)");
  EXPECT_EQ(DaylightNameOf("UTC-09"), "UTC-09");
}

// ---- The zone list

struct ZoneList {
  ZoneRecord* records = nullptr;
  int count = 0;
  ~ZoneList() { free(records); }
};

TEST(PosixZoneListTest, TheListHoldsEveryWindowsZoneInAlphabeticalOrder) {
  ZoneList list;
  ASSERT_TRUE(ReadSystemZones(realloc, &list.records, &list.count));
  EXPECT_EQ(static_cast<size_t>(list.count), WindowsZones().size());
  EXPECT_GE(list.count, 130);  // CLDR maps about 140
  std::string previous;
  for (int i = 0; i < list.count; ++i) {
    const ZoneRecord& zone = list.records[i];
    EXPECT_LT(strcasecmp(previous.c_str(), zone.keyName), 0) << zone.keyName;
    previous = zone.keyName;
    // The offset the list is sorted by is the one its display states.
    EXPECT_EQ(zone.minutesEast, ParseGmtOffset(zone.display)) << zone.keyName;
    EXPECT_EQ(zone.minutesEast, -zone.rules.Bias) << zone.keyName;
  }
}

TEST(PosixZoneListTest, AZoneRecordHoldsItsNamesDisplayAndRules) {
  ZoneList list;
  ASSERT_TRUE(ReadSystemZones(realloc, &list.records, &list.count));
  const ZoneRecord* zone = nullptr;
  for (int i = 0; i < list.count; ++i) {
    if (strcmp(list.records[i].keyName, "W. Europe Standard Time") == 0) zone = &list.records[i];
  }
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(Text(zone->rules), Text(kZones[0].tzi));
  EXPECT_EQ(std::u16string(zone->standardName), u"W. Europe Standard Time");
  EXPECT_EQ(std::u16string(zone->daylightName), u"W. Europe Daylight Time");
  EXPECT_EQ(std::string(zone->display).substr(0, 12), "(GMT+01:00) ");
  EXPECT_NE(std::string(zone->display).find("Europe/Berlin"), std::string::npos);
  EXPECT_STREQ(zone->mapId, "");
  EXPECT_EQ(zone->minutesEast, 60);
}

TEST(PosixZoneListTest, NoStorageNoList) {
  ZoneRecord* records = reinterpret_cast<ZoneRecord*>(&records);
  int count = 7;
  EXPECT_FALSE(ReadSystemZones([](void*, size_t) -> void* { return nullptr; }, &records, &count));
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(PosixZoneListTest, TheCatalogueSortsTheListByItsOffsets) {
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  const int count = GetTimeZoneCount();
  ASSERT_GE(count, 130);
  int previous = kNoGmtOffset;
  for (int i = 0; i < count; ++i) {
    char display[kZoneDisplayBytes];
    ASSERT_TRUE(GetZoneDisplay(i, display));
    const int offset = ParseGmtOffset(display);
    EXPECT_LE(previous, offset) << display;
    previous = offset;
  }
  // India's key name and its half-hour offset, from the record.
  const int india = FindZoneByKeyName("India Standard Time");
  ASSERT_GE(india, 0);
  char display[kZoneDisplayBytes];
  ASSERT_TRUE(GetZoneDisplay(india, display));
  EXPECT_EQ(std::string(display).substr(0, 12), "(GMT+05:30) ");
  ReleaseTimeZoneCatalogue();
}

}  // namespace
