/*
 * Tests the time-zone catalogue that is built from the subkeys of the zones key in the test
 * double's registry. The tests cover loading and rebuilding, and a Display that is read or made
 * from the bias. They also cover sorting by the offset written in the display, text values cut to
 * their fields, and names that fall back to the key name. Rules come from TZI or the current
 * year's Dynamic DST value, and the tests check the limits on failures, on zone count and on
 * storage growth. Every look-up builds the catalogue when it is empty, so a test may call one
 * without loading first. The fixture resets the zones before each test, and afterwards it releases
 * the catalogue and removes any storage hook.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zone_test_support.h"
#include "zones/zone_catalogue.h"
#include "zones/zone_catalogue_state.h"

namespace {

// Base fixture for every catalogue test here; ResetZones leaves a zones key with no subkeys, as
// the first test shows.
class ZoneCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetZones(); }
  // Restoring the default reallocation keeps a limited allocator from reaching the next test.
  void TearDown() override {
    ReleaseTimeZoneCatalogue();
    SetZoneStorageRealloc(nullptr);
  }
};

// Reads the key name at each index, so the result shows the catalogue's sorted order;
// GetTimeZoneCount builds the catalogue first if it is empty.
std::vector<std::string> KeyNamesInOrder() {
  std::vector<std::string> names;
  for (int i = 0; i < GetTimeZoneCount(); ++i) {
    char key[kZoneKeyNameBytes];
    EXPECT_TRUE(GetZoneKeyName(i, key));
    names.push_back(key);
  }
  return names;
}

// ---- Building: empty and missing keys, the key path

struct LookUpCase {
  const char* name;
  std::function<bool()> findsNothing;
};

// The buffers are static so that capture-free lambdas can write into them; each lambda returns
// true when its look-up finds nothing, and which 2 asks GetZoneName for the daylight name.
std::vector<LookUpCase> EveryLookUp() {
  static char text[kZoneDisplayBytes];
  static char16_t wide[kZoneNameUnits];
  static ZoneInformation info;
  static TziRecord tzi;
  return {
      {"GetTimeZoneCount", [] { return GetTimeZoneCount() == 0; }},
      {"GetZoneDisplay", [] { return !GetZoneDisplay(0, text); }},
      {"GetZoneName", [] { return !GetZoneName(2, 0, wide); }},
      {"GetStandardName", [] { return !GetStandardName(0, wide); }},
      {"GetZoneKeyName", [] { return !GetZoneKeyName(0, text); }},
      {"GetZoneInfo", [] { return !GetZoneInfo(0, &info); }},
      {"GetZoneTzi", [] { return !GetZoneTzi(0, &tzi); }},
      {"FindZoneByKeyName", [] { return FindZoneByKeyName("UTC") == -1; }},
      {"FindZoneByStandardName", [] { return FindZoneByStandardName(u"UTC") == -1; }},
      {"GetZoneInfoByKeyName", [] { return !GetZoneInfoByKeyName("UTC", &info); }},
      {"GetStandardNameByKeyName", [] { return !GetStandardNameByKeyName("UTC", wide); }},
  };
}

// A load that finds no subkeys succeeds but stores nothing, and an empty catalogue counts as
// unbuilt: each of the look-ups opens the zones key once more, so the open count rises by one per
// look-up.
TEST_F(ZoneCatalogueTest, NoZoneSubkeyBuildsEmptyAndEveryLookUpBuildsAgain) {
  EXPECT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(FakeRegistryOpenCount(kZonesPath), 1);
  int opens = 1;
  for (const LookUpCase& lookUp : EveryLookUp()) {
    EXPECT_TRUE(lookUp.findsNothing()) << lookUp.name;
    EXPECT_EQ(FakeRegistryOpenCount(kZonesPath), ++opens) << lookUp.name << " did not build";
  }
  std::string listed;
  // A static pointer, because the lambda passed as a plain callback cannot capture listed.
  static std::string* sink;
  sink = &listed;
  EXPECT_EQ(PrintTimeZoneList([](const char* text, size_t length) { sink->append(text, length); }),
            0);
  EXPECT_EQ(listed, "");
  EXPECT_EQ(FakeRegistryOpenHandles(), 0u);
}

// Without the zones key the load fails, every look-up finds nothing, and printing returns -1
// without calling the callback.
TEST_F(ZoneCatalogueTest, MissingZonesKeyFailsAndLeavesTheCatalogueEmpty) {
  FakeRegistryReset();  // no "Time Zones" key at all
  EXPECT_FALSE(LoadTimeZoneCatalogue());
  for (const LookUpCase& lookUp : EveryLookUp()) EXPECT_TRUE(lookUp.findsNothing()) << lookUp.name;
  EXPECT_EQ(PrintTimeZoneList([](const char*, size_t) { FAIL() << "nothing to write"; }), -1);
}

// The zone exists, but the zones key fails to open with code 5, so the load fails and the count is
// 0.
TEST_F(ZoneCatalogueTest, ZonesKeyThatCannotBeOpenedFails) {
  AddZone("UTC", FixedTzi(0), "(UTC) Coordinated Universal Time");
  FakeRegistryFailOpen(kZonesPath, 5);
  EXPECT_FALSE(LoadTimeZoneCatalogue());
  EXPECT_EQ(GetTimeZoneCount(), 0);
}

// A non-empty catalogue is kept until the next load, so the added zone appears only after
// reloading, sorted after UTC by its +05:30 offset. A failed reload empties it, and GetZoneKeyName
// then rejects index 0 before it looks at the null buffer.
TEST_F(ZoneCatalogueTest, NewBuildReplacesThePreviousContents) {
  AddZone("UTC", FixedTzi(0), "(GMT) Coordinated Universal Time");
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  ASSERT_EQ(GetTimeZoneCount(), 1);
  AddZone("India Standard Time", FixedTzi(-330), "(GMT+05:30) Chennai");
  EXPECT_EQ(GetTimeZoneCount(), 1) << "a built catalogue is kept";
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(KeyNamesInOrder(), (std::vector<std::string>{"UTC", "India Standard Time"}));
  FakeRegistryFailOpen(kZonesPath, 5);
  EXPECT_FALSE(LoadTimeZoneCatalogue());
  EXPECT_FALSE(GetZoneKeyName(0, nullptr)) << "a failed build leaves the catalogue empty";
}

struct VersionCase {
  uint32_t version;
  int count;
};

class ZoneKeyPathTest : public ZoneCatalogueTest,
                        public ::testing::WithParamInterface<VersionCase> {};

// A is the only zone under the first path, and B and C are under the second. Versions with the top
// bit clear read the first path (count 1), and versions with it set read the second (count 2).
TEST_P(ZoneKeyPathTest, TopBitOfTheVersionWordChoosesTheKey) {
  const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\";
  const std::string other = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\\";
  TziRecord tzi = FixedTzi(0);
  FakeRegistrySetBinary(nt + "A", "TZI", &tzi, sizeof tzi);
  FakeRegistrySetBinary(other + "B", "TZI", &tzi, sizeof tzi);
  FakeRegistrySetBinary(other + "C", "TZI", &tzi, sizeof tzi);
  FakeOs().version = GetParam().version;
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(GetTimeZoneCount(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Families, ZoneKeyPathTest,
                         ::testing::Values(VersionCase{0x1DB10106, 1}, VersionCase{0x00000A00, 1},
                                           VersionCase{0x7FFFFFFF, 1}, VersionCase{0x80000000, 2},
                                           VersionCase{0xC0000A04, 2}));

// ---- Display: read, built from the bias, and the sort key

struct BuiltDisplayCase {
  int32_t bias;
  const char* display;
};

class BuiltDisplayTest : public ZoneCatalogueTest,
                         public ::testing::WithParamInterface<BuiltDisplayCase> {};

// With no Display value, the display is made from the bias with the sign reversed: bias -330 gives
// "+05:30" and bias 210 gives "-03:30". ParseGmtOffset reads it back as -bias, so a made display
// sorts by its real offset.
TEST_P(BuiltDisplayTest, MissingDisplayIsBuiltFromTheBiasAndSortsByIt) {
  AddZone("Some Zone", FixedTzi(GetParam().bias), nullptr);
  char display[kZoneDisplayBytes];
  ASSERT_TRUE(GetZoneDisplay(0, display));
  EXPECT_STREQ(display, GetParam().display);
  EXPECT_EQ(ParseGmtOffset(display), -GetParam().bias);
}

INSTANTIATE_TEST_SUITE_P(Biases, BuiltDisplayTest,
                         ::testing::Values(BuiltDisplayCase{-330, "(GMT+05:30) Some Zone"},
                                           BuiltDisplayCase{210, "(GMT-03:30) Some Zone"},
                                           BuiltDisplayCase{-60, "(GMT+01:00) Some Zone"},
                                           BuiltDisplayCase{-345, "(GMT+05:45) Some Zone"},
                                           BuiltDisplayCase{0, "(GMT+00:00) Some Zone"},
                                           // Under an hour the sign still follows the bias.
                                           BuiltDisplayCase{30, "(GMT-00:30) Some Zone"},
                                           BuiltDisplayCase{-30, "(GMT+00:30) Some Zone"},
                                           BuiltDisplayCase{720, "(GMT-12:00) Some Zone"}));

// The prefix "(GMT+05:30) " takes 12 characters, so a 255-character key keeps only 243 of its
// characters. The display then holds 255 characters plus the terminator.
TEST_F(ZoneCatalogueTest, BuiltDisplayOfTheLongestKeyNameIsCutToItsField) {
  std::string key(255, 'K');
  AddZone(key, FixedTzi(-330), nullptr);
  char display[kZoneDisplayBytes];
  ASSERT_TRUE(GetZoneDisplay(0, display));
  EXPECT_EQ(std::string(display), "(GMT+05:30) " + std::string(255 - 12, 'K'));
}

// A Display of 20000 characters and a Display whose query fails with code 5 both fall back to the
// display made from the bias; neither zone is dropped.
TEST_F(ZoneCatalogueTest, DisplayThatCannotBeReadIsBuilt) {
  AddZone("Too Long", FixedTzi(-60), nullptr);
  FakeRegistrySetString(ZonePath("Too Long"), "Display", std::string(20000, 'x'));  // > 16000
  AddZone("Denied", FixedTzi(-120), "(GMT+02:00) Cairo");
  FakeRegistryFailQuery(ZonePath("Denied"), "Display", 5);
  char display[kZoneDisplayBytes];
  ASSERT_TRUE(GetZoneDisplay(FindZoneByKeyName("Too Long"), display));
  EXPECT_STREQ(display, "(GMT+01:00) Too Long");
  ASSERT_TRUE(GetZoneDisplay(FindZoneByKeyName("Denied"), display));
  EXPECT_STREQ(display, "(GMT+02:00) Denied");
}

// A 300-byte binary Display drops its zone entirely, while a 300-character text Display is cut to
// 255 characters and kept.
TEST_F(ZoneCatalogueTest, DisplayOfAnotherTypeThatOverflowsItsFieldFailsTheZone) {
  AddZone("Binary Display", FixedTzi(0), nullptr);
  FakeRegistrySetValue(ZonePath("Binary Display"), "Display", OS_REG_BINARY,
                       std::vector<uint8_t>(300, 'b'));
  AddZone("Long Text Display", FixedTzi(0), nullptr);
  FakeRegistrySetString(ZonePath("Long Text Display"), "Display", std::string(300, 't'));
  EXPECT_EQ(KeyNamesInOrder(), std::vector<std::string>{"Long Text Display"});
  char display[kZoneDisplayBytes];
  ASSERT_TRUE(GetZoneDisplay(0, display));
  EXPECT_EQ(std::string(display), std::string(255, 't'));
}

// A display without "(GMT" sorts first ("Plain" before Hawaii at -600). "(GMT)" and "(GMT+00:00)"
// both give 0 and keep their registry order, and "Built" sorts at +330, between Paris at +60 and
// Nepal at +345.
TEST_F(ZoneCatalogueTest, SortsByTheOffsetWrittenInTheDisplay) {
  AddZone("Nepal", FixedTzi(-345), "(GMT+05:45) Kathmandu");
  AddZone("Newfoundland", FixedTzi(210), "(GMT-03:30) Newfoundland");
  AddZone("Plain", FixedTzi(0), "Coordinated Universal Time");
  AddZone("Casablanca", FixedTzi(0), "(GMT) Casablanca");
  AddZone("Hawaii", FixedTzi(600), "(GMT-10:00) Hawaii");
  AddZone("Dublin", FixedTzi(0), "(GMT+00:00) Dublin");
  AddZone("Paris", FixedTzi(-60), "(GMT+01:00) Paris");
  AddZone("Built", FixedTzi(-330), nullptr);
  // Equal keys keep the registry's order.
  EXPECT_EQ(KeyNamesInOrder(),
            (std::vector<std::string>{"Plain", "Hawaii", "Newfoundland", "Casablanca", "Dublin",
                                      "Paris", "Built", "Nepal"}));
  EXPECT_EQ(FakeRegistryOpenHandles(), 0u);
}

struct OffsetCase {
  const char* display;
  int key;
};

class ParseGmtOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// The heap copy is exactly as long as the text, so any read past its terminator leaves the
// allocation.
TEST_P(ParseGmtOffsetTest, ReadsTheOffsetAfterGmtAndNeverPastTheText) {
  // An exactly sized heap copy, so that a read past the terminator is caught.
  std::string text = GetParam().display;
  char* exact = static_cast<char*>(malloc(text.size() + 1));
  memcpy(exact, text.c_str(), text.size() + 1);
  EXPECT_EQ(ParseGmtOffset(exact), GetParam().key) << GetParam().display;
  free(exact);
}

// Shown results: "(GMT+05:45)" gives 345 and "(GMT-03:30)" gives -210, and the marker may appear
// anywhere ("Zone (GMT+01:00)" gives 60). "(UTC+01:00)" and text without "(GMT" give kNoGmtOffset,
// while texts cut short after "(GMT" give 0.
INSTANTIATE_TEST_SUITE_P(
    Displays, ParseGmtOffsetTest,
    ::testing::Values(OffsetCase{"(GMT+05:45) Kathmandu", 345},
                      OffsetCase{"(GMT-03:30) Newfoundland", -210},
                      OffsetCase{"(GMT) Casablanca", 0}, OffsetCase{"(GMT+00:00) Dublin", 0},
                      OffsetCase{"(GMT-00:30) X", -30}, OffsetCase{"(GMT+13:00) Nuku'alofa", 780},
                      OffsetCase{"Coordinated Universal Time", kNoGmtOffset},
                      OffsetCase{"(UTC+01:00) Paris", kNoGmtOffset}, OffsetCase{"", kNoGmtOffset},
                      OffsetCase{"Zone (GMT+01:00)", 60}, OffsetCase{"(GMT+ 3: 5)", 185},
                      OffsetCase{"(GMT+5:30)", 300}, OffsetCase{"(GMT*02:00)", -120},
                      OffsetCase{"(GMT+", 0}, OffsetCase{"(GMT-", 0}, OffsetCase{"(GMT", 0},
                      OffsetCase{"(GMT+0", 0}, OffsetCase{"(GMT+01", 60},
                      OffsetCase{"(GMT+01:", 60}, OffsetCase{"(GMT+01:3", 63},
                      OffsetCase{"(GMT+-1:00)", -60},
                      OffsetCase{"(GMT+99999999999999:00)", 60 * 999999 + 999999}));

// ---- Text values and their fields

TEST_F(ZoneCatalogueTest, TextValuesAreCutToTheirFieldAndTerminated) {
  // The MapID cases are 70 characters, exactly 64 UTF-16 units with no terminator, 10 units with
  // no terminator, 90 binary bytes, and no value at all.
  AddZone("Long Map", FixedTzi(0), "(GMT) A");
  FakeRegistrySetString(ZonePath("Long Map"), "MapID", std::string(70, 'm'));
  AddZone("Exact Map", FixedTzi(0), "(GMT) B");
  FakeRegistrySetValue(ZonePath("Exact Map"), "MapID", OS_REG_SZ,
                       Utf16Bytes(std::string(64, 'e')));  // no terminator
  AddZone("Short Map", FixedTzi(0), "(GMT) C");
  FakeRegistrySetValue(ZonePath("Short Map"), "MapID", OS_REG_SZ,
                       Utf16Bytes(std::string(10, 's')));  // no terminator
  AddZone("Binary Map", FixedTzi(0), "(GMT) D");
  FakeRegistrySetValue(ZonePath("Binary Map"), "MapID", OS_REG_BINARY,
                       std::vector<uint8_t>(90, 'b'));
  AddZone("No Map", FixedTzi(0), "(GMT) E");

  struct Expect {
    const char* key;
    std::string mapId;
  };
  // The field keeps at most 63 characters and is always terminated: long, unterminated and binary
  // values are cut to 63, a short unterminated one keeps its 10, and a missing one is empty.
  for (const Expect& e :
       {Expect{"Long Map", std::string(63, 'm')}, Expect{"Exact Map", std::string(63, 'e')},
        Expect{"Short Map", std::string(10, 's')}, Expect{"Binary Map", std::string(63, 'b')},
        Expect{"No Map", ""}}) {
    // The assertion ends the row if the zone was not stored, before entry is dereferenced.
    const TimeZoneEntry* entry = ZoneEntryAt(FindZoneByKeyName(e.key));
    ASSERT_NE(entry, nullptr) << e.key;
    EXPECT_EQ(std::string(entry->mapId), e.mapId) << e.key;
  }
}

struct NameCase {
  const char* description;
  std::function<void(const std::string& path)> setUp;
  std::u16string standardName;
  std::u16string daylightName;
};

class ZoneNamesTest : public ZoneCatalogueTest, public ::testing::WithParamInterface<NameCase> {};

// The zone has only a TZI record; each case adds its own Std and Dlt values. GetZoneName with
// which 2 returns the daylight name.
TEST_P(ZoneNamesTest, StdAndDltOrTheKeyNameInTheirPlace) {
  std::string path = ZonePath("Key Name");
  FakeRegistryAddKey(path);
  TziRecord tzi = FixedTzi(0);
  FakeRegistrySetBinary(path, "TZI", &tzi, sizeof tzi);
  GetParam().setUp(path);
  char16_t name[kZoneNameUnits];
  ASSERT_TRUE(GetStandardName(0, name));
  EXPECT_EQ(std::u16string(name), GetParam().standardName);
  ASSERT_TRUE(GetZoneName(2, 0, name));
  EXPECT_EQ(std::u16string(name), GetParam().daylightName);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ZoneNamesTest,
    ::testing::Values(NameCase{"both present",
                               [](const std::string& p) {
                                 // Non-ASCII units must come back unchanged.
                                 FakeRegistrySetWideString(p, "Std", u"Normalzeit \u00e9\u4e2d");
                                 FakeRegistrySetWideString(p, "Dlt", u"Sommerzeit");
                               },
                               u"Normalzeit \u00e9\u4e2d", u"Sommerzeit"},
                      NameCase{"both missing", [](const std::string&) {}, u"Key Name", u"Key Name"},
                      NameCase{"Dlt denied",
                               [](const std::string& p) {
                                 // Only the daylight name falls back to the key name when its
                                 // query fails; the standard name is still read.
                                 FakeRegistrySetWideString(p, "Std", u"Standard");
                                 FakeRegistrySetWideString(p, "Dlt", u"Daylight");
                                 FakeRegistryFailQuery(p, "Dlt", 5);
                               },
                               u"Standard", u"Key Name"},
                      NameCase{"Std longer than its field",
                               [](const std::string& p) {
                                 // A value longer than the name field is not cut; it is replaced
                                 // by the key name.
                                 FakeRegistrySetWideString(p, "Std", std::u16string(200, u's'));
                               },
                               u"Key Name", u"Key Name"},
                      NameCase{"Std filling its field without a terminator",
                               [](const std::string& p) {
                                 // A value of exactly 128 units with no terminator is kept as 127
                                 // units plus a terminator, unlike the longer value above.
                                 FakeRegistrySetValue(p, "Std", OS_REG_SZ,
                                                      Utf16Bytes(std::string(128, 'a')));
                               },
                               std::u16string(127, u'a'), u"Key Name"}));

// When no Std value exists, the 200-character key name takes its place and is cut to 127 units.
TEST_F(ZoneCatalogueTest, LongKeyNameStandsInCutToTheNameField) {
  std::string key(200, 'k');
  FakeRegistryAddKey(ZonePath(key));
  TziRecord tzi = FixedTzi(0);
  FakeRegistrySetBinary(ZonePath(key), "TZI", &tzi, sizeof tzi);
  char16_t name[kZoneNameUnits];
  ASSERT_TRUE(GetStandardName(0, name));
  EXPECT_EQ(std::u16string(name), std::u16string(127, u'k'));
}

// ---- Rules: "TZI" and "Dynamic DST"

struct RulesCase {
  const char* description;
  std::function<void(const std::string& path)> setUp;
  bool stored;
  int32_t bias;
};

class ZoneRulesSourceTest : public ZoneCatalogueTest,
                            public ::testing::WithParamInterface<RulesCase> {};

// Stores a TZI record with the given bias as the value named year under the zone's Dynamic DST
// subkey.
void SetYear(const std::string& path, const char* year, int32_t bias) {
  TziRecord tzi = FixedTzi(bias);
  FakeRegistrySetBinary(path + "\\Dynamic DST", year, &tzi, sizeof tzi);
}

// The zone has a Display but no rules until the case's setUp adds them. It is stored only when
// usable rules are found, the bias comes from those rules, and no registry handle stays open.
TEST_P(ZoneRulesSourceTest, TziOrThisYearsDynamicRules) {
  std::string path = ZonePath("Zone");
  FakeRegistryAddKey(path);
  FakeRegistrySetString(path, "Display", "(GMT) Zone");
  GetParam().setUp(path);
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(GetTimeZoneCount() == 1, GetParam().stored);
  TziRecord tzi{};
  if (GetParam().stored && GetZoneTzi(0, &tzi)) {
    EXPECT_EQ(tzi.Bias, GetParam().bias);
  }
  EXPECT_EQ(FakeRegistryOpenHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ZoneRulesSourceTest,
    ::testing::Values(RulesCase{"TZI of 44 bytes",
                                [](const std::string& p) {
                                  // A valid TZI wins: -60 is used although the current year's
                                  // Dynamic DST value holds -120.
                                  TziRecord t = FixedTzi(-60);
                                  FakeRegistrySetBinary(p, "TZI", &t, sizeof t);
                                  SetYear(p, "2026", -120);
                                },
                                true, -60},
                      RulesCase{"TZI of 43 bytes",
                                [](const std::string& p) {
                                  // TZI must be exactly the size of TziRecord; 43 or 45 bytes drop
                                  // the zone, as does a text value.
                                  FakeRegistrySetValue(p, "TZI", OS_REG_BINARY,
                                                       std::vector<uint8_t>(43, 1));
                                },
                                false, 0},
                      RulesCase{"TZI of 45 bytes",
                                [](const std::string& p) {
                                  FakeRegistrySetValue(p, "TZI", OS_REG_BINARY,
                                                       std::vector<uint8_t>(45, 1));
                                },
                                false, 0},
                      RulesCase{"TZI stored as long text",
                                [](const std::string& p) {
                                  FakeRegistrySetString(p, "TZI", std::string(60, 'x'));
                                },
                                false, 0},
                      RulesCase{"no TZI, Dynamic DST for this year",
                                [](const std::string& p) {
                                  // Without TZI only the value named for the current year counts,
                                  // so -120 is picked between its neighbours.
                                  SetYear(p, "2025", -60);
                                  SetYear(p, "2026", -120);
                                  SetYear(p, "2027", -180);
                                },
                                true, -120},
                      RulesCase{"no TZI, Dynamic DST for other years only",
                                [](const std::string& p) {
                                  SetYear(p, "2025", -60);
                                  SetYear(p, "2027", -180);
                                },
                                false, 0},
                      RulesCase{"no TZI, this year's Dynamic DST too short",
                                [](const std::string& p) {
                                  // A current-year record of 40 bytes is too short and is
                                  // rejected.
                                  FakeRegistrySetValue(p + "\\Dynamic DST", "2026", OS_REG_BINARY,
                                                       std::vector<uint8_t>(40, 1));
                                },
                                false, 0},
                      RulesCase{"no TZI, Dynamic DST cannot be opened",
                                [](const std::string& p) {
                                  SetYear(p, "2026", -120);
                                  // When the Dynamic DST subkey fails to open, no rules are found
                                  // and the zone is dropped.
                                  FakeRegistryFailOpen(p + "\\Dynamic DST", 5);
                                },
                                false, 0},
                      RulesCase{"no TZI and no Dynamic DST", [](const std::string&) {}, false, 0},
                      RulesCase{"TZI denied, Dynamic DST for this year",
                                [](const std::string& p) {
                                  // A TZI whose query fails with code 5 falls through to the
                                  // current year's Dynamic DST value.
                                  TziRecord t = FixedTzi(-60);
                                  FakeRegistrySetBinary(p, "TZI", &t, sizeof t);
                                  FakeRegistryFailQuery(p, "TZI", 5);
                                  SetYear(p, "2026", -120);
                                },
                                true, -120}));

// The UTC clock is half an hour before a year ends, and a local bias of -60 puts local time
// already in the next year, so the next year's entry (-120) is used.
TEST_F(ZoneCatalogueTest, DynamicRulesFollowTheLocalYear) {
  FakeOs().now = FakeFileTime(2025, 12, 31, 23, 30, 0);
  FakeOs().localBiasMinutes = -60;  // already 2026 locally
  std::string path = ZonePath("Zone");
  FakeRegistryAddKey(path);
  SetYear(path, "2025", -60);
  SetYear(path, "2026", -120);
  TziRecord tzi{};
  ASSERT_TRUE(GetZoneTzi(0, &tzi));
  EXPECT_EQ(tzi.Bias, -120);
}

// ---- Limits: failures, 1000 zones, storage

TEST_F(ZoneCatalogueTest, HundredFailingZonesFailTheBuild) {
  // Each key has no rules and fails. With nothing stored, the hundredth failure fails the whole
  // build, and all handles are still closed.
  for (int i = 0; i < 100; ++i) FakeRegistryAddKey(ZonePath("Broken " + std::to_string(i)));
  EXPECT_FALSE(LoadTimeZoneCatalogue());
  EXPECT_EQ(FakeRegistryOpenHandles(), 0u);
}

TEST_F(ZoneCatalogueTest, NinetyNineFailuresAreSkipped) {
  // Ninety-nine failures are skipped, and the build succeeds with the one good zone.
  for (int i = 0; i < 99; ++i) FakeRegistryAddKey(ZonePath("Broken " + std::to_string(i)));
  AddZone("Good", FixedTzi(0), "(GMT) Good");
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(KeyNamesInOrder(), std::vector<std::string>{"Good"});
}

// The hundredth failure ends the enumeration, so "After" is never read. The build still succeeds
// because "First" was already stored.
TEST_F(ZoneCatalogueTest, HundredthFailureStopsTheBuildKeepingWhatItHas) {
  AddZone("First", FixedTzi(0), "(GMT) First");
  for (int i = 0; i < 100; ++i) FakeRegistryAddKey(ZonePath("Broken " + std::to_string(i)));
  AddZone("After", FixedTzi(0), "(GMT) After");
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(KeyNamesInOrder(), std::vector<std::string>{"First"});
}

// Enumerating index 0 fails with the more-data error, which skips A, and opening C fails. Only B
// is stored, and the build still succeeds.
TEST_F(ZoneCatalogueTest, EnumerationAndOpenErrorsFailOnlyThatZone) {
  AddZone("A", FixedTzi(0), "(GMT) A");
  AddZone("B", FixedTzi(0), "(GMT) B");
  AddZone("C", FixedTzi(0), "(GMT) C");
  FakeRegistryFailEnum(kZonesPath, 0, OS_ERROR_MORE_DATA);
  FakeRegistryFailOpen(ZonePath("C"), 5);
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(KeyNamesInOrder(), std::vector<std::string>{"B"});
}

// The zero-padded names enumerate in order and all share offset 0, so index 999 is "Zone 0999".
// The 1001st key is never even opened.
TEST_F(ZoneCatalogueTest, ThousandAndFirstZoneIsNeverStored) {
  for (int i = 0; i < 1001; ++i) {
    char key[16];
    snprintf(key, sizeof key, "Zone %04d", i);
    AddZone(key, FixedTzi(0), "(GMT) Z");
  }
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(GetTimeZoneCount(), 1000);
  EXPECT_EQ(FindZoneByKeyName("Zone 0999"), 999);
  EXPECT_EQ(FindZoneByKeyName("Zone 1000"), -1);
  EXPECT_EQ(FakeRegistryOpenCount(ZonePath("Zone 1000")), 0);
}

// Fails every request for more than maxRecords records.
size_t g_maxRecords = 0;
// Each request's size in records, as LimitedRealloc sees it.
std::vector<size_t> g_requests;
// Records every request in whole records, fails any request above g_maxRecords records, and
// otherwise reallocates for real.
void* LimitedRealloc(void* block, size_t bytes) {
  g_requests.push_back(bytes / sizeof(TimeZoneEntry));
  if (bytes > g_maxRecords * sizeof(TimeZoneEntry)) return nullptr;
  return realloc(block, bytes);
}

// With 125 zones, storage starts at 100 records and grows by 10 to 110, 120 and 130. It then
// shrinks to exactly 125.
TEST_F(ZoneCatalogueTest, StorageStartsAtHundredGrowsByTenAndShrinksToFit) {
  for (int i = 0; i < 125; ++i) AddZone("Zone " + std::to_string(i), FixedTzi(0), "(GMT) Z");
  g_maxRecords = 1000;
  g_requests.clear();
  SetZoneStorageRealloc(LimitedRealloc);
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(g_requests, (std::vector<size_t>{100, 110, 120, 130, 125}));
  EXPECT_EQ(GetTimeZoneCount(), 125);
}

// Growing past 100 records fails. The build keeps the first 100 zones, succeeds, and closes every
// handle.
TEST_F(ZoneCatalogueTest, StorageThatCannotGrowKeepsTheZonesStored) {
  for (int i = 0; i < 150; ++i) AddZone("Zone " + std::to_string(i), FixedTzi(0), "(GMT) Z");
  g_maxRecords = 100;
  SetZoneStorageRealloc(LimitedRealloc);
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  EXPECT_EQ(GetTimeZoneCount(), 100);
  EXPECT_EQ(FindZoneByKeyName("Zone 99"), 99);
  EXPECT_EQ(FakeRegistryOpenHandles(), 0u);
}

// The first request of 100 records fails. The build fails without opening the zones key, so
// storage is requested before any registry read.
TEST_F(ZoneCatalogueTest, NoStorageForTheFirstHundredFailsTheBuild) {
  AddZone("UTC", FixedTzi(0), "(GMT) UTC");
  g_maxRecords = 99;
  SetZoneStorageRealloc(LimitedRealloc);
  EXPECT_FALSE(LoadTimeZoneCatalogue());
  EXPECT_EQ(FakeRegistryOpenCount(kZonesPath), 0);
}

// ---- Look-ups

class ZoneLookUpTest : public ZoneCatalogueTest {
 protected:
  // Three zones that sort by offset to indices 0, 1 and 2 (-08:00, +01:00, +10:00). "Long Names"
  // has a 40-character standard name and a 31-character daylight name.
  void SetUp() override {
    ZoneCatalogueTest::SetUp();
    AddZone("Pacific Standard Time", DstTzi(480, Transition(3, 0, 2, 2), Transition(11, 0, 1, 2)),
            "(GMT-08:00) Pacific Time (US & Canada)", "Pacific Standard Time",
            "Pacific Daylight Time");
    AddZone("Romance Standard Time", EuropeTzi(), "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris",
            "Romance Standard Time", "Romance Daylight Time");
    AddZone("Long Names", FixedTzi(-600), "(GMT+10:00) Long", std::string(40, 'S'),
            std::string(31, 'D'));
  }
};

// Only which 2 selects the daylight name; 0, 1, 3 and -1 all give the standard name.
TEST_F(ZoneLookUpTest, WhichTwoGivesTheDaylightNameAnyOtherTheStandardName) {
  int index = FindZoneByKeyName("Pacific Standard Time");
  ASSERT_EQ(index, 0);
  for (int which : {0, 1, 2, 3, -1}) {
    char16_t name[kZoneNameUnits];
    ASSERT_TRUE(GetZoneName(which, index, name));
    EXPECT_EQ(Narrow(name), which == 2 ? "Pacific Daylight Time" : "Pacific Standard Time")
        << "which " << which;
  }
}

// Each buffer is filled with a known byte first. Any out-of-range index, INT_MIN included, must
// return false and leave every byte unchanged.
TEST_F(ZoneLookUpTest, IndexOutsideTheCatalogueTouchesNothing) {
  ASSERT_EQ(GetTimeZoneCount(), 3);
  for (int index : {-1, 3, 1000, -2147483647 - 1}) {
    char text[kZoneDisplayBytes];
    memset(text, 0x5A, sizeof text);
    char16_t wide[kZoneNameUnits];
    memset(wide, 0x5A, sizeof wide);
    ZoneInformation info;
    memset(&info, 0x5A, sizeof info);
    EXPECT_FALSE(GetZoneDisplay(index, text));
    EXPECT_FALSE(GetZoneKeyName(index, text));
    EXPECT_FALSE(GetZoneName(2, index, wide));
    EXPECT_FALSE(GetStandardName(index, wide));
    EXPECT_FALSE(GetZoneInfo(index, &info));
    for (unsigned char c : text) ASSERT_EQ(c, 0x5A) << index;
    for (char16_t u : wide) ASSERT_EQ(u, 0x5A5A) << index;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&info);
    for (size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(raw[i], 0x5A) << index;
  }
}

// The biases and both transition dates are copied from the rules, and the dates are compared byte
// by byte. Both names are cut to 31 units with a terminator at index 31: the 40 S's come back as
// 31.
TEST_F(ZoneLookUpTest, ZoneInfoCarriesTheRulesAndNamesCutToThirtyOneUnits) {
  ZoneInformation info;
  memset(&info, 0x5A, sizeof info);
  ASSERT_TRUE(GetZoneInfoByKeyName("Romance Standard Time", &info));
  TziRecord europe = EuropeTzi();
  EXPECT_EQ(info.Bias, -60);
  EXPECT_EQ(info.StandardBias, 0);
  EXPECT_EQ(info.DaylightBias, -60);
  EXPECT_EQ(memcmp(&info.StandardDate, &europe.StandardDate, sizeof(OsSystemTime)), 0);
  EXPECT_EQ(memcmp(&info.DaylightDate, &europe.DaylightDate, sizeof(OsSystemTime)), 0);
  EXPECT_EQ(Narrow(info.StandardName), "Romance Standard Time");
  EXPECT_EQ(Narrow(info.DaylightName), "Romance Daylight Time");

  ASSERT_TRUE(GetZoneInfoByKeyName("Long Names", &info));
  EXPECT_EQ(info.Bias, -600);
  EXPECT_EQ(Narrow(info.StandardName), std::string(31, 'S'));
  EXPECT_EQ(info.StandardName[31], 0);
  EXPECT_EQ(Narrow(info.DaylightName), std::string(31, 'D'));

  EXPECT_FALSE(GetZoneInfoByKeyName("No Such Zone", &info));
}

// Matching is exact and case-sensitive, and a standard-name search never matches a daylight name.
// GetStandardNameByKeyName returns all 40 S's, so the 31-unit cut applies only to ZoneInformation.
TEST_F(ZoneLookUpTest, FindsAreExactAndCaseSensitive) {
  EXPECT_EQ(FindZoneByKeyName("Romance Standard Time"), 1);
  EXPECT_EQ(FindZoneByKeyName("romance standard time"), -1);
  EXPECT_EQ(FindZoneByKeyName("Romance Standard"), -1);
  EXPECT_EQ(FindZoneByStandardName(u"Pacific Standard Time"), 0);
  EXPECT_EQ(FindZoneByStandardName(u"PACIFIC STANDARD TIME"), -1);
  EXPECT_EQ(FindZoneByStandardName(u"Pacific Standard Time "), -1);
  EXPECT_EQ(FindZoneByStandardName(u"Pacific Daylight Time"), -1);
  char16_t name[kZoneNameUnits];
  ASSERT_TRUE(GetStandardNameByKeyName("Long Names", name));
  EXPECT_EQ(Narrow(name), std::string(40, 'S'));
  EXPECT_FALSE(GetStandardNameByKeyName("long names", name));
}

// Accumulates callback output; a plain function is needed because the list takes a function
// pointer.
std::string g_listed;
void CollectList(const char* text, size_t length) { g_listed.append(text, length); }

// Each zone is written as its key name, four tabs and its display, ended by a lone carriage
// return. The call returns the zone count, and a null callback gives -1.
TEST_F(ZoneLookUpTest, ListWritesKeyNameFourTabsAndDisplayPerZone) {
  g_listed.clear();
  EXPECT_EQ(PrintTimeZoneList(CollectList), 3);
  EXPECT_EQ(g_listed,
            "Pacific Standard Time\t\t\t\t(GMT-08:00) Pacific Time (US & Canada)\r"
            "Romance Standard Time\t\t\t\t(GMT+01:00) Brussels, Copenhagen, Madrid, Paris\r"
            "Long Names\t\t\t\t(GMT+10:00) Long\r");
  EXPECT_EQ(PrintTimeZoneList(nullptr), -1);
}

// A 255-character key and a 255-character display are written whole, with nothing cut.
TEST_F(ZoneCatalogueTest, ListOfTheLongestTextsIsWhole) {
  std::string key(255, 'k');
  AddZone(key, FixedTzi(0), std::string(255, 'd').c_str());
  g_listed.clear();
  EXPECT_EQ(PrintTimeZoneList(CollectList), 1);
  EXPECT_EQ(g_listed, key + "\t\t\t\t" + std::string(255, 'd') + "\r");
}

}  // namespace
