// The zones from ICU: the rules of a handful of IANA zones in the registry's
// TZI layout, the zone in force under TZ, and the read-only "Time Zones" key
// with the Windows registry's status and size rules.
#include <gtest/gtest.h>
#include <strings.h>
#include <time.h>

#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/posix/zone_source.h"
#include "posix/tz_scope.h"

namespace {

constexpr double kSummer2026Ms = 1782901230000.0;  // 2026-07-01 10:20:30 UTC

OsSystemTime Date(int month, int weekday, int week, int hour) {
  return OsSystemTime{0, static_cast<uint16_t>(month), static_cast<uint16_t>(weekday),
                      static_cast<uint16_t>(week), static_cast<uint16_t>(hour), 0, 0, 0};
}

std::string Text(const ZoneTzi& t) {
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
  ZoneTzi tzi;  // as the Windows registry holds the zone
};

const ZoneCase kZones[] = {
    // Last Sunday of October at 03:00 summer time, last Sunday of March at 02:00.
    {"Europe/Berlin", "W. Europe Standard Time", {-60, 0, -60, Date(10, 0, 5, 3), Date(3, 0, 5, 2)}},
    // First Sunday of November, second Sunday of March, both at 02:00.
    {"America/New_York", "Eastern Standard Time", {300, 0, -60, Date(11, 0, 1, 2), Date(3, 0, 2, 2)}},
    {"Asia/Kolkata", "India Standard Time", {-330, 0, 0, {}, {}}},
    // The southern summer: first Sunday of April at 03:00, first Sunday of October at 02:00.
    {"Australia/Sydney", "AUS Eastern Standard Time",
     {-600, 0, -60, Date(4, 0, 1, 3), Date(10, 0, 1, 2)}},
    {"UTC", "UTC", {0, 0, 0, {}, {}}},
    {"Asia/Kathmandu", "Nepal Standard Time", {-345, 0, 0, {}, {}}},
};

TEST(PosixZoneSourceTest, IanaZonesGiveTheRegistryRulesOfTheirWindowsZone) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    ZoneTzi tzi{};
    ASSERT_TRUE(IanaZoneTzi(c.iana, kSummer2026Ms, &tzi));
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    EXPECT_EQ(WindowsZoneIdOf(c.iana), c.windows);
  }
  ZoneTzi tzi{};
  EXPECT_FALSE(IanaZoneTzi("Nowhere/Atlantis", kSummer2026Ms, &tzi));
  EXPECT_EQ(WindowsZoneIdOf("Nowhere/Atlantis"), "");
}

TEST(PosixZoneSourceTest, TheCLibraryGivesTheSameRulesForTheZoneInForce) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    TzScope tz(c.iana);
    ZoneTzi tzi{};
    bool daylight = true;
    LocalZoneTzi(static_cast<time_t>(kSummer2026Ms / 1000), &tzi, &daylight);
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    // 1 July: summer time in Berlin and New York only.
    EXPECT_EQ(daylight, c.tzi.Bias == -60 || c.tzi.Bias == 300);
  }
}

TEST(PosixZoneSourceTest, TheZoneInForceReadsAsWindowsHasIt) {
  struct LocalCase {
    const char* tz;
    ZoneTzi tzi;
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
    ZoneTzi tzi{};
    bool daylight = !c.daylightInJuly;
    LocalZoneTzi(static_cast<time_t>(kSummer2026Ms / 1000), &tzi, &daylight);
    EXPECT_EQ(Text(tzi), Text(c.tzi));
    EXPECT_EQ(daylight, c.daylightInJuly);
  }
}

TEST(PosixZoneSourceTest, TheZoneInForceFollowsTz) {
  for (const ZoneCase& c : kZones) {
    SCOPED_TRACE(c.iana);
    TzScope tz(c.iana);
    OsTimeZoneInformation zone{};
    const uint32_t id = OsGetTimeZoneInformation(&zone);
    char standard[64] = {}, daylight[64] = {};
    OsWideToAnsi(zone.StandardName, standard, sizeof standard);
    OsWideToAnsi(zone.DaylightName, daylight, sizeof daylight);
    EXPECT_STREQ(standard, c.windows);
    EXPECT_EQ(daylight, DaylightNameOf(c.windows));
    const ZoneTzi inForce{zone.Bias, zone.StandardBias, zone.DaylightBias, zone.StandardDate,
                          zone.DaylightDate};
    EXPECT_EQ(Text(inForce), Text(c.tzi));
    // Daylight or standard time now as the C library sees it; unknown without a rule.
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const uint32_t expected = c.tzi.StandardDate.wMonth == 0 ? OS_TIME_ZONE_ID_UNKNOWN
                              : local.tm_isdst > 0          ? OS_TIME_ZONE_ID_DAYLIGHT
                                                            : OS_TIME_ZONE_ID_STANDARD;
    EXPECT_EQ(id, expected);
  }
}

TEST(PosixZoneSourceTest, AZoneIcuCannotReadIsNamedAfterTzAndKeepsTheLocalRules) {
  // ICU reads no rule strings and would name the system's zone instead.
  TzScope tz("XST-5:30");
  OsTimeZoneInformation zone{};
  EXPECT_EQ(OsGetTimeZoneInformation(&zone), OS_TIME_ZONE_ID_UNKNOWN);
  char standard[64] = {};
  OsWideToAnsi(zone.StandardName, standard, sizeof standard);
  EXPECT_STREQ(standard, "XST-5:30");
  EXPECT_EQ(zone.Bias, -330);
}

TEST(PosixZoneSourceTest, DaylightNamesReplaceStandardTime) {
  EXPECT_EQ(DaylightNameOf("Pacific Standard Time"), "Pacific Daylight Time");
  EXPECT_EQ(DaylightNameOf("Pacific Standard Time (Mexico)"), "Pacific Daylight Time (Mexico)");
  EXPECT_EQ(DaylightNameOf("UTC-09"), "UTC-09");
}

// ---- The registry view

constexpr char kZonesPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

OsRegKey OpenZones() {
  OsRegKey key = 0;
  EXPECT_EQ(OsRegOpenKeyExA(OS_HKEY_LOCAL_MACHINE, kZonesPath, &key), OS_ERROR_SUCCESS);
  return key;
}

TEST(PosixRegistryTest, TheZonesKeyListsEveryWindowsZoneInRegistryOrder) {
  EXPECT_EQ(OsGetVersion() & 0x80000000u, 0u);  // the NT family: the path above
  OsRegKey other = 0;
  EXPECT_EQ(OsRegOpenKeyExA(OS_HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", &other),
            OS_ERROR_FILE_NOT_FOUND);
  const OsRegKey zones = OpenZones();
  std::string previous;
  uint32_t index = 0;
  for (;; ++index) {
    char name[256];
    uint32_t length = sizeof name;
    const long status = OsRegEnumKeyExA(zones, index, name, &length);
    if (status == OS_ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, OS_ERROR_SUCCESS);
    EXPECT_EQ(length, strlen(name));
    EXPECT_LT(strcasecmp(previous.c_str(), name), 0) << name;
    previous = name;
  }
  EXPECT_EQ(index, WindowsZones().size());
  EXPECT_GE(index, 130u);  // CLDR maps about 140
  // Too small a buffer for the name.
  char small[4];
  uint32_t length = sizeof small;
  EXPECT_EQ(OsRegEnumKeyExA(zones, 0, small, &length), OS_ERROR_MORE_DATA);
  EXPECT_EQ(OsRegCloseKey(zones), OS_ERROR_SUCCESS);
}

TEST(PosixRegistryTest, AZoneKeyHoldsItsNamesDisplayAndRules) {
  const OsRegKey zones = OpenZones();
  OsRegKey zone = 0;
  ASSERT_EQ(OsRegOpenKeyExA(zones, "w. europe standard time", &zone), OS_ERROR_SUCCESS);

  ZoneTzi tzi{};
  uint32_t type = 0;
  uint32_t length = sizeof tzi;
  ASSERT_EQ(OsRegQueryValueExA(zone, "TZI", &type, reinterpret_cast<uint8_t*>(&tzi), &length),
            OS_ERROR_SUCCESS);
  EXPECT_EQ(type, OS_REG_BINARY);
  EXPECT_EQ(length, 44u);
  EXPECT_EQ(Text(tzi), Text(kZones[0].tzi));

  char16_t name[64] = {};
  length = sizeof name;
  ASSERT_EQ(OsRegQueryValueExW(zone, u"Std", &type, reinterpret_cast<uint8_t*>(name), &length),
            OS_ERROR_SUCCESS);
  EXPECT_EQ(type, OS_REG_SZ);
  EXPECT_EQ(std::u16string(name), u"W. Europe Standard Time");
  EXPECT_EQ(length, 24u * 2);  // the terminator included
  length = sizeof name;
  ASSERT_EQ(OsRegQueryValueExW(zone, u"Dlt", &type, reinterpret_cast<uint8_t*>(name), &length),
            OS_ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"W. Europe Daylight Time");

  char display[256] = {};
  length = sizeof display;
  ASSERT_EQ(OsRegQueryValueExA(zone, "Display", &type, reinterpret_cast<uint8_t*>(display), &length),
            OS_ERROR_SUCCESS);
  EXPECT_EQ(std::string(display).substr(0, 12), "(GMT+01:00) ");
  EXPECT_NE(std::string(display).find("Europe/Berlin"), std::string::npos);
  EXPECT_EQ(length, strlen(display) + 1);

  // Size only, too small a buffer, a value that is not there, no subkeys.
  length = 0;
  EXPECT_EQ(OsRegQueryValueExA(zone, "TZI", nullptr, nullptr, &length), OS_ERROR_SUCCESS);
  EXPECT_EQ(length, 44u);
  uint8_t few[10];
  length = sizeof few;
  EXPECT_EQ(OsRegQueryValueExA(zone, "TZI", nullptr, few, &length), OS_ERROR_MORE_DATA);
  EXPECT_EQ(length, 44u);
  length = sizeof few;
  EXPECT_EQ(OsRegQueryValueExA(zone, "MapID", nullptr, few, &length), OS_ERROR_FILE_NOT_FOUND);
  OsRegKey dynamic = 0;
  EXPECT_EQ(OsRegOpenKeyExA(zone, "Dynamic DST", &dynamic), OS_ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(OsRegCloseKey(zone), OS_ERROR_SUCCESS);
  OsRegKey missing = 0;
  EXPECT_EQ(OsRegOpenKeyExA(zones, "Atlantis Standard Time", &missing), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_NE(OsRegQueryValueExA(0x1234, "TZI", nullptr, nullptr, &length), OS_ERROR_SUCCESS);
  OsRegCloseKey(zones);
}

}  // namespace
