/*
 * Tests the two watch zone tables and the code that picks a table row for the Windows zone in
 * force. The tables are checked row by row against copies typed here. FindWatchZoneByName looks up
 * a name in table 1 or 2, and ZoneRulesEqual compares two rule records by Bias alone or by every
 * member. MatchWindowsZoneToWatch first tries the standard name in force against the table, then
 * finds the zone in the registry catalogue by name or rules, comparing the catalogue rules of the
 * rows' zones; it writes a zone name into the caller's buffer and returns the row or -2. The fake
 * OS supplies the zone in force and the fake registry supplies the catalogue, both reset before
 * each match test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zone_test_support.h"
#include "zones/watch_zones.h"

namespace {

// ---- The tables, typed again from the firmware's zone lists

struct ListedRow {
  // Four characters; the check also compares the zero after them, so each table label holds
  // exactly four.
  const char* label;
  // Quarter hours from UTC, e.g. -32 for "L A " at eight hours behind and 23 for NEPL at 5 h 45
  // ahead.
  int offsetQuarters;
  // Table 1 has -2 in every row; table 2 gives codes 0 to 4 to some rows, which these tests only
  // compare.
  int dstCode;
  // Catalogue key name of the zone, or for table 2's UT rows a text such as "(GMT-09)".
  const char* zoneName;
};

// Order matters: both lookups return indexes into this order, so "Pacific Standard Time" is row 3
// here.
const ListedRow kListedTable1[] = {
    {"PAGO", -44, -2, "Samoa Standard Time"},
    {"HONL", -40, -2, "Hawaiian Standard Time"},
    {"ANCH", -36, -2, "Alaskan Standard Time"},
    {"L A ", -32, -2, "Pacific Standard Time"},
    {"DENV", -28, -2, "Mountain Standard Time"},
    {"CHIC", -24, -2, "Central Standard Time"},
    {" NYC", -20, -2, "Eastern Standard Time"},
    {"CARC", -18, -2, "Venezuela Standard Time"},
    {" YYT", -14, -2, "Newfoundland Standard Time"},
    {"BRAZ", -12, -2, "E. South America Standard Time"},
    {" UTC", 0, -2, "UTC"},
    {"LOND", 0, -2, "GMT Standard Time"},
    {"PARI", 4, -2, "Romance Standard Time"},
    {"ATHN", 8, -2, "GTB Standard Time"},
    {"MOSC", 12, -2, "Russian Standard Time"},
    {"IRAN", 14, -2, "Iran Standard Time"},
    {"ARAB", 16, -2, "Arabian Standard Time"},
    {"AFGH", 18, -2, "Afghanistan Standard Time"},
    {"PAKI", 20, -2, "Pakistan Standard Time"},
    {"INDI", 22, -2, "India Standard Time"},
    {"NEPL", 23, -2, "Nepal Standard Time"},
    {"BNGL", 24, -2, "Bangladesh Standard Time"},
    {"MYAN", 26, -2, "Myanmar Standard Time"},
    {"THAI", 28, -2, "SE Asia Standard Time"},
    {"CHIN", 32, -2, "China Standard Time"},
    {"TOKY", 36, -2, "Tokyo Standard Time"},
    {"ADEL", 38, -2, "Cen. Australia Standard Time"},
    {"SYDN", 40, -2, "AUS Eastern Standard Time"},
    {"NOUM", 44, -2, "Central Pacific Standard Time"},
    {"WELG", 48, -2, "New Zealand Standard Time"},
};

// The UT rows interleaved with the named zones shift the indexes: Pacific is row 4 here against 3
// in table 1, and UTC 18 against 10.
const ListedRow kListedTable2[] = {
    {"PAGO", -44, -2, "Samoa Standard Time"},
    {"HONL", -40, -2, "Hawaiian Standard Time"},
    {"ANCH", -36, 3, "Alaskan Standard Time"},
    {"UT-9", -36, -2, "(GMT-09)"},
    {"L A ", -32, 3, "Pacific Standard Time"},
    {"UT-8", -32, -2, "(GMT-08)"},
    {"DENV", -28, 3, "Mountain Standard Time"},
    {"UT-7", -28, -2, "(GMT-07)"},
    {"CHIC", -24, 3, "Central Standard Time"},
    {"UT-6", -24, -2, "(GMT-06)"},
    {" NYC", -20, 3, "Eastern Standard Time"},
    {"UT-5", -20, -2, "(GMT-05)"},
    {"CARC", -18, -2, "Venezuela Standard Time"},
    {"UT-4", -16, -2, "(GMT-04)"},
    {" YYT", -14, -2, "Newfoundland Standard Time"},
    {"BRAZ", -12, -2, "E. South America Standard Time"},
    {"UT-2", -8, -2, "(GMT-02)"},
    {"UT-1", -4, -2, "(GMT-01)"},
    {" UTC", 0, -2, "UTC"},
    {"LOND", 0, 0, "GMT Standard Time"},
    {"PARI", 4, 1, "Romance Standard Time"},
    {"UT 1", 4, -2, "(GMT+01)"},
    {"ATHN", 8, 2, "GTB Standard Time"},
    {"UT 2", 8, -2, "(GMT+02)"},
    {"MOSC", 12, -2, "Russian Standard Time"},
    {"UT 3", 12, -2, "(GMT+03)"},
    {"IRAN", 14, -2, "Iran Standard Time"},
    {"ARAB", 16, -2, "Arabian Standard Time"},
    {"AFGH", 18, -2, "Afghanistan Standard Time"},
    {"PAKI", 20, -2, "Pakistan Standard Time"},
    {"INDI", 22, -2, "India Standard Time"},
    {"NEPL", 23, -2, "Nepal Standard Time"},
    {"BNGL", 24, -2, "Bangladesh Standard Time"},
    {"MYAN", 26, -2, "Myanmar Standard Time"},
    {"THAI", 28, -2, "SE Asia Standard Time"},
    {"CHIN", 32, -2, "China Standard Time"},
    {"TOKY", 36, -2, "Tokyo Standard Time"},
    {"ADEL", 38, 4, "Cen. Australia Standard Time"},
    {"DARW", 38, -2, "AUS Central Standard Time"},
    {"SYDN", 40, 4, "AUS Eastern Standard Time"},
    {"BRIS", 40, -2, "E. Australia Standard Time"},
    {"NOUM", 44, -2, "Central Pacific Standard Time"},
    {"WELG", 48, -2, "New Zealand Standard Time"},
};

// The counts must agree before the rows are walked, so a missing or extra row fails once rather
// than on every later row.
void ExpectTableAsListed(const WatchZoneRow* rows, int count, const ListedRow* listed,
                         int listedCount) {
  ASSERT_EQ(count, listedCount);
  for (int row = 0; row < count; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(memcmp(rows[row].label, listed[row].label, 5), 0) << "label " << rows[row].label;
    EXPECT_EQ(rows[row].offsetQuarters, listed[row].offsetQuarters);
    EXPECT_EQ(rows[row].dstCode, listed[row].dstCode);
    EXPECT_STREQ(rows[row].zoneName, listed[row].zoneName);
    size_t used = strlen(rows[row].zoneName);
    // The whole fixed field is read, so stray bytes after the terminator fail even where the
    // string comparison agrees.
    for (size_t i = used; i < sizeof rows[row].zoneName; ++i)
      ASSERT_EQ(rows[row].zoneName[i], 0) << "zone name not zero-padded";
  }
}

TEST(WatchZoneTables, TypeOneRowsAreAsListed) {
  ExpectTableAsListed(WatchZoneTable1, kWatchZoneTable1Rows, kListedTable1,
                      static_cast<int>(sizeof kListedTable1 / sizeof kListedTable1[0]));
}

TEST(WatchZoneTables, TypeTwoRowsAreAsListed) {
  ExpectTableAsListed(WatchZoneTable2, kWatchZoneTable2Rows, kListedTable2,
                      static_cast<int>(sizeof kListedTable2 / sizeof kListedTable2[0]));
}

// ---- Finding a row by name

struct NameCase {
  // 1 and 2 choose a table; any other value finds nothing.
  int tableType;
  const char* name;
  // Expected row, or -1 when the name is not in that table.
  int row;
};

class FindWatchZoneByNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FindWatchZoneByNameTest, LettersCompareWithoutRegardToCase) {
  EXPECT_EQ(FindWatchZoneByName(GetParam().tableType, GetParam().name), GetParam().row)
      << GetParam().name;
}

// Names must match whole and exactly apart from letter case: a trailing space, a prefix, a comma
// for the period or an underscore for the minus finds nothing, and table 2's "(GMT-09)" is not in
// table 1.
INSTANTIATE_TEST_SUITE_P(
    Names, FindWatchZoneByNameTest,
    ::testing::Values(
        NameCase{1, "Pacific Standard Time", 3}, NameCase{2, "Pacific Standard Time", 4},
        NameCase{1, "pacific standard time", 3}, NameCase{1, "PACIFIC STANDARD TIME", 3},
        NameCase{1, "e. south america standard time", 9}, NameCase{1, "utc", 10},
        NameCase{2, "UTC", 18}, NameCase{2, "(gmt-09)", 3}, NameCase{2, "(GMT+03)", 25},
        NameCase{1, "(GMT-09)", -1}, NameCase{2, "(GMT_09)", -1},
        NameCase{2, "E, South America Standard Time", -1},
        NameCase{1, "Pacific Standard Time ", -1}, NameCase{1, "Pacific Standard", -1},
        NameCase{1, "", -1}, NameCase{1, "AUS Central Standard Time", -1},
        NameCase{2, "AUS Central Standard Time", 38}, NameCase{2, "New Zealand Standard Time", 42},
        NameCase{0, "Pacific Standard Time", -1}, NameCase{3, "Pacific Standard Time", -1},
        NameCase{-1, "Pacific Standard Time", -1}));

// A null name returns -1.
TEST(FindWatchZoneByName, NoNameFindsNothing) { EXPECT_EQ(FindWatchZoneByName(1, nullptr), -1); }

// ---- Comparing rules

struct RulesChange {
  const char* what;
  void (*change)(ZoneInForce& zone);
  // Expected result when only Bias is compared.
  bool equalByBias;
  // Expected result when every bias and both transition dates are compared.
  bool equalInFull;
};

class ZoneRulesEqualTest : public ::testing::TestWithParam<RulesChange> {};

// Only the rules are set; the names stay zero, and ZoneRulesEqual is never given them.
ZoneInForce InForceFrom(const TziRecord& tzi) {
  ZoneInForce zone{};
  zone.rules = tzi;
  return zone;
}

TEST_P(ZoneRulesEqualTest, FullComparisonCountsEveryMember) {
  TziRecord tzi = EuropeTzi();
  // Non-zero values here make the cases that set these members to 0 real changes; with zeros those
  // cases would still compare equal.
  tzi.StandardDate.wMilliseconds = 1;
  tzi.DaylightDate.wSecond = 2;
  ZoneInForce zone = InForceFrom(tzi);
  // Names lie outside zone.rules, so changing them leaves both comparisons equal; changing Bias
  // fails both, and any other member fails only the full one.
  GetParam().change(zone);
  EXPECT_EQ(ZoneRulesEqual(tzi, zone.rules, false), GetParam().equalByBias) << GetParam().what;
  EXPECT_EQ(ZoneRulesEqual(tzi, zone.rules, true), GetParam().equalInFull) << GetParam().what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Members, ZoneRulesEqualTest,
    ::testing::Values(
        RulesChange{"nothing", [](ZoneInForce&) {}, true, true},
        RulesChange{"names", [](ZoneInForce& z) { z.standardName[0] = 'X'; z.standardNameUtf16[0] = u'X'; }, true, true},
        RulesChange{"Bias", [](ZoneInForce& z) { z.rules.Bias = -120; }, false, false},
        RulesChange{"StandardBias", [](ZoneInForce& z) { z.rules.StandardBias = 1; }, true, false},
        RulesChange{"DaylightBias", [](ZoneInForce& z) { z.rules.DaylightBias = 0; }, true, false},
        RulesChange{"StandardDate.wYear", [](ZoneInForce& z) { z.rules.StandardDate.wYear = 2026; }, true, false},
        RulesChange{"StandardDate.wMonth", [](ZoneInForce& z) { z.rules.StandardDate.wMonth = 11; }, true, false},
        RulesChange{"StandardDate.wDayOfWeek", [](ZoneInForce& z) { z.rules.StandardDate.wDayOfWeek = 6; }, true, false},
        RulesChange{"StandardDate.wDay", [](ZoneInForce& z) { z.rules.StandardDate.wDay = 4; }, true, false},
        RulesChange{"StandardDate.wHour", [](ZoneInForce& z) { z.rules.StandardDate.wHour = 2; }, true, false},
        RulesChange{"StandardDate.wMinute", [](ZoneInForce& z) { z.rules.StandardDate.wMinute = 1; }, true, false},
        RulesChange{"StandardDate.wSecond", [](ZoneInForce& z) { z.rules.StandardDate.wSecond = 1; }, true, false},
        RulesChange{"StandardDate.wMilliseconds", [](ZoneInForce& z) { z.rules.StandardDate.wMilliseconds = 0; }, true, false},
        RulesChange{"DaylightDate.wYear", [](ZoneInForce& z) { z.rules.DaylightDate.wYear = 2026; }, true, false},
        RulesChange{"DaylightDate.wMonth", [](ZoneInForce& z) { z.rules.DaylightDate.wMonth = 4; }, true, false},
        RulesChange{"DaylightDate.wDayOfWeek", [](ZoneInForce& z) { z.rules.DaylightDate.wDayOfWeek = 1; }, true, false},
        RulesChange{"DaylightDate.wDay", [](ZoneInForce& z) { z.rules.DaylightDate.wDay = 1; }, true, false},
        RulesChange{"DaylightDate.wHour", [](ZoneInForce& z) { z.rules.DaylightDate.wHour = 3; }, true, false},
        RulesChange{"DaylightDate.wMinute", [](ZoneInForce& z) { z.rules.DaylightDate.wMinute = 30; }, true, false},
        RulesChange{"DaylightDate.wSecond", [](ZoneInForce& z) { z.rules.DaylightDate.wSecond = 0; }, true, false},
        RulesChange{"DaylightDate.wMilliseconds", [](ZoneInForce& z) { z.rules.DaylightDate.wMilliseconds = 999; }, true, false}));
// clang-format on

// ---- Matching the zone in force

// A catalogue holding some of the tables' zones, in rules as Windows has them.
void AddTableZones() {
  // US rules: second Sunday of March 02:00 to first Sunday of November 02:00, eight hours behind.
  TziRecord us = DstTzi(480, Transition(3, 0, 2, 2), Transition(11, 0, 1, 2));
  AddZone("Pacific Standard Time", us, "(GMT-08:00) Pacific Time (US & Canada)",
          "Pacific Standard Time", "Pacific Daylight Time");
  AddZone("Romance Standard Time", EuropeTzi(), "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris",
          "Romance Standard Time", "Romance Daylight Time");
  // Same bias as Romance but no daylight time, so by rules it can match Romance's row by bias but
  // not in full.
  AddZone("W. Central Africa Standard Time", FixedTzi(-60), "(GMT+01:00) West Central Africa",
          "W. Central Africa Standard Time", "W. Central Africa Daylight Time");
  // Same rules as Romance under a key name that is in no row.
  AddZone("Central Europe Standard Time", EuropeTzi(), "(GMT+01:00) Belgrade, Budapest, Prague",
          "Central Europe Standard Time", "Central Europe Daylight Time");
  // Fixed 05:30 ahead, matching INDI's row by name or bias.
  AddZone("India Standard Time", FixedTzi(-330), "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi",
          "India Standard Time", "India Daylight Time");
}

// The fake system's zone information (what GetTimeZoneInformation answers).
OsTimeZoneInformation InfoFrom(const TziRecord& tzi) {
  // Names are left zero; SetZoneInForce fills the standard name.
  OsTimeZoneInformation zone{};
  zone.Bias = tzi.Bias;
  zone.StandardBias = tzi.StandardBias;
  zone.DaylightBias = tzi.DaylightBias;
  zone.StandardDate = tzi.StandardDate;
  zone.DaylightDate = tzi.DaylightDate;
  return zone;
}

void SetZoneInForce(const TziRecord& tzi, const std::u16string& standardName) {
  OsTimeZoneInformation& zone = FakeOs().zone;
  zone = InfoFrom(tzi);
  memset(zone.StandardName, 0, sizeof zone.StandardName);
  // At most the field's 32 units are copied; after the memset, shorter names stay terminated and a
  // name of 32 or more keeps none.
  for (size_t i = 0; i < standardName.size() && i < 32; ++i) zone.StandardName[i] = standardName[i];
}

class MatchTest : public ::testing::Test {
 protected:
  // Each test starts with empty fakes and no catalogue, and the catalogue is released afterwards
  // so the next test builds its own.
  void SetUp() override { ResetZones(); }
  void TearDown() override { ReleaseTimeZoneCatalogue(); }
  int Match(int tableType) {
    // With a non-zero fill, Name() equals the expected text only if the match wrote its own
    // terminator.
    memset(name_, 0x5A, sizeof name_);
    // Passes 256, leaving 16 spare bytes beyond the stated size.
    return MatchWindowsZoneToWatch(tableType, name_, 256);
  }
  std::string Name() const { return std::string(name_); }
  char name_[256 + 16];
};

// Any letter case of a table zone's standard name matches by name alone, even with fixed rules
// that differ from the catalogue's; the buffer gets the name as spelled in force and the zones key
// is never opened.
TEST_F(MatchTest, StandardNameInAnyCaseMatchesWithoutBuildingTheCatalogue) {
  AddTableZones();
  for (const char16_t* spelling : {u"Pacific Standard Time", u"pacific standard time",
                                   u"PACIFIC STANDARD TIME", u"pAcIfIc StAnDaRd TiMe"}) {
    SetZoneInForce(FixedTzi(480), spelling);
    EXPECT_EQ(Match(1), 3);
    EXPECT_EQ(Name(), Narrow(spelling));
    EXPECT_EQ(Match(2), 4);
  }
  EXPECT_EQ(FakeRegistryOpenCount(kZonesPath), 0);
}

// A localised standard name is found among the catalogue's "Std" values, and the zone's key name
// is then matched against the rows and written to the buffer.
TEST_F(MatchTest, TranslatedStandardNameIsFoundThroughTheCatalogue) {
  AddZone("Pacific Standard Time", DstTzi(480, Transition(3, 0, 2, 2), Transition(11, 0, 1, 2)),
          "(GMT-08:00) Pazifik", "Pazifik Normalzeit", "Pazifik Sommerzeit");
  AddZone("W. Europe Standard Time", EuropeTzi(), "(GMT+01:00) Berlin",
          "Mitteleurop\xe4ische Zeit");
  // Rules that no table zone shares, so only the name can match.
  SetZoneInForce(FixedTzi(123), u"Pazifik Normalzeit");
  EXPECT_EQ(Match(1), 3);
  EXPECT_EQ(Name(), "Pacific Standard Time");
  EXPECT_EQ(Match(2), 4);
  // Found in the catalogue but in no row: the key name stays in the buffer.
  SetZoneInForce(FixedTzi(123), u"Mitteleurop\u00e4ische Zeit");
  // -2, with the catalogue key name still written.
  EXPECT_EQ(Match(1), -2);
  EXPECT_EQ(Name(), "W. Europe Standard Time");
}

TEST_F(MatchTest, BiasAloneMatchesTypeOneButTypeTwoNeedsTheDaylightRulesToo) {
  AddTableZones();
  SetZoneInForce(FixedTzi(-60), u"Westafrikanische Normalzeit");
  // Bias -60 equals Romance's catalogue bias, row 12 of table 1; no catalogue zone bears the name
  // in force, so that name is written.
  EXPECT_EQ(Match(1), 12);
  EXPECT_EQ(Name(), "Westafrikanische Normalzeit");
  // Table 2 also needs Romance's daylight rules, and its "(GMT+01)" row has no catalogue zone.
  EXPECT_EQ(Match(2), -2);

  // Named by Wine after the first zone with its rules: the key name is in no
  // row, the rules are Romance's.
  SetZoneInForce(EuropeTzi(), u"Central Europe Standard Time");
  // The name is found in the catalogue, but its key name is in no row, so the shared rules pick
  // Romance's row: 12 and 20.
  EXPECT_EQ(Match(1), 12);
  EXPECT_EQ(Match(2), 20);
  EXPECT_EQ(Name(), "Central Europe Standard Time");
}

TEST_F(MatchTest, RulesOfATableZoneMissingFromTheCatalogueMatchNothing) {
  AddTableZones();
  // Bias -345 is NEPL's offset, but rows are compared through their catalogue zone, and with none
  // for Nepal nothing matches.
  SetZoneInForce(FixedTzi(-345), u"Nepal Time");  // no "Nepal Standard Time" in the catalogue
  EXPECT_EQ(Match(1), -2);
  EXPECT_EQ(Match(2), -2);
  EXPECT_EQ(Name(), "Nepal Time");
}

TEST_F(MatchTest, FirstZoneOfTheSortedCatalogueTakesPart) {
  AddTableZones();
  AddZone("Samoa Standard Time", FixedTzi(660), "(GMT-11:00) Samoa");
  ASSERT_TRUE(LoadTimeZoneCatalogue());
  // Samoa sorts to index 0; matching its rules must still give row 0, so index 0 has to count as a
  // found zone.
  ASSERT_EQ(FindZoneByKeyName("Samoa Standard Time"), 0);
  SetZoneInForce(FixedTzi(660), u"Pago Pago");
  EXPECT_EQ(Match(1), 0);
  EXPECT_EQ(Match(2), 0);
}

TEST_F(MatchTest, PlaceholderRowsMatchOnlyTheirOwnText) {
  AddTableZones();
  AddZone("Alaskan Standard Time", DstTzi(540, Transition(3, 0, 2, 2), Transition(11, 0, 1, 2)),
          "(GMT-09:00) Alaska");
  // A fixed -09:00 zone: its offset is the placeholder's, but no zone bears "(GMT-09)".
  SetZoneInForce(FixedTzi(540), u"Gambier Islands");
  // The fixed rules differ from Alaska's daylight rules, and "(GMT-09)" names no catalogue zone
  // yet.
  EXPECT_EQ(Match(2), -2);
  // Alaska's catalogue bias of 540 matches row 2 of table 1.
  EXPECT_EQ(Match(1), 2) << "type 1 compares the bias only";

  // The placeholder's own text as the standard name.
  SetZoneInForce(FixedTzi(540), u"(gmt-09)");
  // The placeholder's own text matches its row by name, in any letter case.
  EXPECT_EQ(Match(2), 3);
  EXPECT_EQ(FakeRegistryOpenCount(kZonesPath), 2);

  // ... or as the key name of a catalogue zone, by name or by rules.
  AddZone("(GMT-09)", FixedTzi(540), "(GMT-09:00) Fixed", "Fixed Minus Nine");
  SetZoneInForce(FixedTzi(540), u"Fixed Minus Nine");
  // Found through the new zone's "Std" value; its key name is written and matches row 3.
  EXPECT_EQ(Match(2), 3);
  EXPECT_EQ(Name(), "(GMT-09)");
  SetZoneInForce(FixedTzi(540), u"Gambier Islands");
  // Rules fully equal to the new zone's now match the placeholder row.
  EXPECT_EQ(Match(2), 3);
}

TEST_F(MatchTest, CatalogueThatCannotBeBuiltMatchesNothing) {
  AddTableZones();
  // Opening the zones key fails with 5, so no catalogue can be built.
  FakeRegistryFailOpen(kZonesPath, 5);
  SetZoneInForce(FixedTzi(-330), u"India Standard Time");
  EXPECT_EQ(Match(1), 19) << "a name match needs no catalogue";
  SetZoneInForce(FixedTzi(-330), u"Indien");
  // Without a catalogue, neither a localised name nor the rules can match; the name in force is
  // still written.
  EXPECT_EQ(Match(1), -2);
  EXPECT_EQ(Name(), "Indien");
}

TEST_F(MatchTest, OtherTableTypesMatchNothing) {
  AddTableZones();
  // Only 1 and 2 are table types; the buffer still gets the standard name in force.
  for (int type : {0, 3, -1, 255}) {
    SetZoneInForce(EuropeTzi(), u"Romance Standard Time");
    EXPECT_EQ(Match(type), -2) << type;
    EXPECT_EQ(Name(), "Romance Standard Time");
  }
}

struct SizeCase {
  // Buffer size passed; zero or negative means nothing may be written.
  int size;
  std::string kept;  // what the buffer holds afterwards; the rest stays untouched
};

class MatchBufferTest : public MatchTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MatchBufferTest, NeverWritesPastTheSizeGiven) {
  AddTableZones();
  SetZoneInForce(EuropeTzi(), u"Mitteleurop\u00e4ische Normalzeit");
  AddZone("Central Europe Standard Time", EuropeTzi(), "(GMT+01:00) Prag",
          "Mitteleurop\xe4ische Normalzeit");
  char buffer[300];
  memset(buffer, 0x5A, sizeof buffer);
  // The localised name is found in the catalogue, so the key name "Central Europe Standard Time"
  // (28 characters) is written, cut to size minus one and terminated: 29 keeps it whole, 28 drops
  // the final "e", 8 keeps "Central" and 1 only the terminator.
  EXPECT_EQ(MatchWindowsZoneToWatch(2, buffer, GetParam().size), 20);
  // Zero and -5 both leave every byte at 0x5A.
  size_t written = GetParam().size > 0 ? static_cast<size_t>(GetParam().size) : 0;
  if (written > 0) {
    EXPECT_EQ(std::string(buffer), GetParam().kept);
  }
  for (size_t i = written; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << "byte " << i;
  // A null buffer still returns the row.
  EXPECT_EQ(MatchWindowsZoneToWatch(2, nullptr, GetParam().size), 20);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MatchBufferTest,
                         ::testing::Values(SizeCase{256, "Central Europe Standard Time"},
                                           SizeCase{29, "Central Europe Standard Time"},
                                           SizeCase{28, "Central Europe Standard Tim"},
                                           SizeCase{8, "Central"}, SizeCase{1, ""}, SizeCase{0, ""},
                                           SizeCase{-5, ""}));

TEST_F(MatchTest, StandardNameFillingItsWholeFieldIsReadNoFurther) {
  AddTableZones();
  TziRecord tzi = FixedTzi(-330);
  OsTimeZoneInformation& zone = FakeOs().zone;
  zone = InfoFrom(tzi);
  for (char16_t& unit : zone.StandardName) unit = u'N';  // no terminator
  zone.StandardDate.wYear = 0x4141;                      // the bytes that follow
  // The name is read no further than its 32 units, so the value after it does not join the name,
  // and bias -330 matches INDI at row 19.
  EXPECT_EQ(Match(1), 19);
  EXPECT_EQ(Name(), std::string(32, 'N'));
}

}  // namespace
