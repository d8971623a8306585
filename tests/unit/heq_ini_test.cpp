// The HEQ parameter tool's INI file: which file is used, the defaults, and
// which values each field accepts (a value the field cannot carry must be
// refused, never cut to the field's width and written).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_profile.h"
#include "tools/heq_ini.h"
#include "tools/heq_params.h"

namespace {

class HeqIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeProfileReset();
  }
  // Loads NEW as the tool does, from the file ini= names or by the search,
  // and keeps what came back: the reading itself prints nothing.
  bool Load(HeqParams& params, const std::string& named = "") {
    loaded_ = LoadHeqParams(named, params, reading_, why_);
    EXPECT_EQ(FakeOs().out, "");
    EXPECT_EQ(FakeOs().err, "");
    return loaded_;
  }
  // What the tool prints of it: the file used or the failure on standard
  // output; the failure, then the notes, on standard error.
  std::string Out() const {
    return loaded_ ? "INI file used: " + reading_.path + "\n" : why_ + "\n";
  }
  std::string Err() const {
    std::string err = loaded_ ? "" : why_ + "\n";
    for (const std::string& note : reading_.notes) err += note + "\n";
    return err;
  }

  bool loaded_ = false;
  HeqIniReading reading_;
  std::string why_;
};

// ---- Which file

struct LookupCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name in the directory, text
  const char* used;      // the name used, or nullptr when none counts as found
  const char* err = "";  // on standard error when one is used
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// A file with all eight keys: nothing to note on standard error.
const char kWithSection[] =
    "[heq_info]\nheq_a=1\nheq_b=0\nheq_c=0\nheq_temp_offset=0\ninhibition_correction=0\n"
    "TC_flags=128\nT2_b=0\nT2_a5=0\n";

class HeqIniLookupTest : public HeqIniTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(HeqIniLookupTest, UsesTheFirstNameThatHasASection) {
  const LookupCase& c = GetParam();
  for (const auto& file : c.files) FakeProfileWriteFile(FakeProfilePath(file.first), file.second);
  HeqParams params{};
  params.heq_b = 77;  // left alone when no file is found
  const bool found = Load(params);
  if (c.used) {
    ASSERT_TRUE(found);
    EXPECT_EQ(Out(), "INI file used: C:\\work" + std::string(c.used) + "\n");
    EXPECT_EQ(Err(), c.err);
  } else {
    EXPECT_FALSE(found);
    const std::string message = "Error finding INI file - C:\\work\\TAMB5PARAM.INI\n";
    EXPECT_EQ(Out(), message);
    // Standard error also says where the file was looked for, under which names.
    EXPECT_EQ(Err(), message +
                         "Looked in C:\\work for ORV2PARAM.INI, ORV1PARAM.INI and "
                         "TAMB5PARAM.INI (a file without any section counts as missing).\n");
    EXPECT_EQ(params.heq_b, 77);
    // Only the existence tests of the three names were made.
    EXPECT_EQ(FakeProfile().calls, (std::vector<std::string>{"sections C:\\work\\ORV2PARAM.INI",
                                                             "sections C:\\work\\ORV1PARAM.INI",
                                                             "sections C:\\work\\TAMB5PARAM.INI"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HeqIniFiles, HeqIniLookupTest,
    ::testing::Values(
        LookupCase{"all three",
                   {{"\\ORV2PARAM.INI", kWithSection},
                    {"\\ORV1PARAM.INI", kWithSection},
                    {"\\TAMB5PARAM.INI", kWithSection}},
                   "\\ORV2PARAM.INI"},
        LookupCase{"ORV1 only when ORV2 is absent",
                   {{"\\ORV1PARAM.INI", kWithSection}, {"\\TAMB5PARAM.INI", kWithSection}},
                   "\\ORV1PARAM.INI"},
        LookupCase{"TAMB5 last", {{"\\TAMB5PARAM.INI", kWithSection}}, "\\TAMB5PARAM.INI"},
        LookupCase{
            "ORV2 without a section counts as missing",
            {{"\\ORV2PARAM.INI", "heq_a=5\n; no header\n"}, {"\\ORV1PARAM.INI", kWithSection}},
            "\\ORV1PARAM.INI"},
        LookupCase{"an empty ORV2 counts as missing",
                   {{"\\ORV2PARAM.INI", ""}, {"\\TAMB5PARAM.INI", kWithSection}},
                   "\\TAMB5PARAM.INI"},
        // The file is named as its folder spells it, not as it was looked for.
        LookupCase{"names match case-insensitively",
                   {{"\\orv2param.ini", kWithSection}},
                   "\\orv2param.ini"},
        LookupCase{"a mixed-case name", {{"\\Orv1Param.Ini", kWithSection}}, "\\Orv1Param.Ini"},
        LookupCase{"no file", {}, nullptr},
        LookupCase{"only files without sections",
                   {{"\\ORV2PARAM.INI", "heq_a=1\n"}, {"\\TAMB5PARAM.INI", "\n\n"}},
                   nullptr},
        LookupCase{"other names do not count",
                   {{"\\ORV3PARAM.INI", kWithSection}, {"\\ORV2PARAM.INI.bak", kWithSection}},
                   nullptr}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(HeqIniTest, WithoutTheCurrentDirectoryNoFileIsLookedFor) {
  FakeProfileWriteFile("\\ORV2PARAM.INI", kWithSection);
  FakeProfile().directoryFails = true;
  HeqParams params{};
  EXPECT_FALSE(Load(params));
  EXPECT_TRUE(FakeProfile().calls.empty());
  EXPECT_EQ(Err(),
            "Error finding INI file - \\TAMB5PARAM.INI\n"
            "No INI file was looked for: the current folder could not be read, or its name is "
            "too long.\n");
}

TEST_F(HeqIniTest, ALongCurrentDirectoryIsJoinedWithTheName) {
  FakeProfile().currentDirectory = "C:\\" + std::string(900, 'd');
  FakeProfileWriteFile(FakeProfilePath("\\ORV1PARAM.INI"), kWithSection);
  HeqParams params{};
  ASSERT_TRUE(Load(params));
  EXPECT_EQ(Out(), "INI file used: " + FakeProfilePath("\\ORV1PARAM.INI") + "\n");
}

TEST_F(HeqIniTest, ADirectoryLongerThanItsBufferIsNotUsed) {
  FakeProfile().currentDirectory = "C:\\" + std::string(1030, 'd');
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), kWithSection);
  HeqParams params{};
  EXPECT_FALSE(Load(params));
  EXPECT_TRUE(FakeProfile().calls.empty());
  EXPECT_EQ(Err(),
            "Error finding INI file - \\TAMB5PARAM.INI\n"
            "No INI file was looked for: the current folder could not be read, or its name is "
            "too long.\n");
}

// ---- Defaults

TEST_F(HeqIniTest, MissingKeysTakeTheirDefaults) {
  // One key, with an empty value: it takes its default too.
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), "[heq_info]\nT2_a5=\n");
  HeqParams params;
  memset(&params, 0x5A, sizeof params);
  ASSERT_TRUE(Load(params));
  for (int field = 0; field < kHeqFieldCount; ++field)
    EXPECT_EQ(HeqFieldValue(params, field), field == 5 ? 128 : 0) << kHeqFields[field].key;
  EXPECT_EQ(params.TC_flags, 128);
}

// A partial file keeps the defaults it always had (the bytes sent do not
// change), but says so before the table shows them; a misspelt key is named.
TEST_F(HeqIniTest, MissingAndUnknownKeysAreNamedBeforeTheTable) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  const struct {
    const char* text;
    int32_t heqA;
    const char* err;
  } cases[] = {
      {"[heq_info]\nheq_a=1000\nheq_temp_ofset=-12\n", 1000,
       "Not in [heq_info] of C:\\work\\ORV2PARAM.INI, so NEW takes the default: heq_b=0, "
       "heq_c=0, heq_temp_offset=0, inhibition_correction=0, TC_flags=128, T2_b=0, T2_a5=0.\n"
       "In [heq_info] of C:\\work\\ORV2PARAM.INI but none of its eight keys, not used: "
       "heq_temp_ofset.\n"},
      // Key names match in any letter case; an empty value is written, not missing.
      {"[heq_info]\nHEQ_A=7\nheq_b=\nheq_c=0\nheq_temp_offset=0\ninhibition_correction=0\n"
       "tc_flags=128\nT2_b=0\nT2_a5=0\n[other]\nextra=1\n",
       7, ""},
      {"[heq_info]\nheq_a=2\nheq_b=0\nheq_c=0\nheq_temp_offset=0\ninhibition_correction=0\n"
       "TC_flags=128\nT2_b=0\nT2_a5=0\nT2_a6=1\nnote\n",
       2,
       "In [heq_info] of C:\\work\\ORV2PARAM.INI but none of its eight keys, not used: T2_a6, "
       "note.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeOsReset();
    FakeProfileWriteFile(path, c.text);
    HeqParams params{};
    ASSERT_TRUE(Load(params));
    HeqParams expected{};
    expected.heq_a = c.heqA;
    expected.TC_flags = 128;
    EXPECT_EQ(memcmp(&params, &expected, sizeof params), 0);
    EXPECT_EQ(Out(), "INI file used: " + path + "\n");
    EXPECT_EQ(Err(), c.err);
  }
}

TEST_F(HeqIniTest, KeysOfOtherSectionsAreNotRead) {
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"),
                       "[other]\nheq_a=5\nTC_flags=3\n[HEQ_INFO]\nheq_b=6\n");
  HeqParams params{};
  ASSERT_TRUE(Load(params));
  EXPECT_EQ(params.heq_a, 0);
  EXPECT_EQ(params.heq_b, 6);  // section names match case-insensitively
  EXPECT_EQ(params.TC_flags, 128);
}

TEST_F(HeqIniTest, EveryKeyLandsInItsOwnField) {
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"),
                       "[heq_info]\r\n"
                       "heq_a = 100000\r\n"
                       "heq_b=-200000\r\n"
                       "heq_c=300000\r\n"
                       "heq_temp_offset=-400\r\n"
                       "inhibition_correction=-5\r\n"
                       "TC_flags=6\r\n"
                       "T2_b=-7000\r\n"
                       "T2_a5=8000\r\n");
  HeqParams params{};
  ASSERT_TRUE(Load(params));
  EXPECT_EQ(params.heq_a, 100000);
  EXPECT_EQ(params.heq_b, -200000);
  EXPECT_EQ(params.heq_c, 300000);
  EXPECT_EQ(params.heq_temp_offset, -400);
  EXPECT_EQ(params.inhibition_correction, -5);
  EXPECT_EQ(params.TC_flags, 6);
  EXPECT_EQ(params.T2_b, -7000);
  EXPECT_EQ(params.T2_a5, 8000);
}

// ---- Accepted values

struct ValueCase {
  const char* key;
  const char* text;  // the value as written after "key="
  bool accepted;
  int32_t shown;      // the field widened from its own type, when accepted
  const char* error;  // the refusal's reason text, when refused
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.key << "=" << c.text; }

class HeqIniValueTest : public HeqIniTest, public ::testing::WithParamInterface<ValueCase> {};

int FieldIndex(const std::string& key) {
  for (int field = 0; field < kHeqFieldCount; ++field)
    if (key == kHeqFields[field].key) return field;
  return -1;
}

TEST_P(HeqIniValueTest, AcceptsWhatTheFieldCarriesAndRefusesTheRest) {
  const ValueCase& c = GetParam();
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  FakeProfileWriteFile(path, std::string("[heq_info]\nheq_c=9\n") + c.key + "=" + c.text + "\n");
  HeqParams params{};
  params.heq_a = 1234;
  const bool accepted = Load(params);
  ASSERT_EQ(accepted, c.accepted) << Err();
  if (c.accepted) {
    EXPECT_EQ(HeqFieldValue(params, FieldIndex(c.key)), c.shown);
    if (std::string(c.key) != "heq_c") {
      EXPECT_EQ(params.heq_c, 9);
    }
    // Only the note of the keys the file leaves out.
    EXPECT_EQ(Err().rfind("Not in [heq_info] of " + path + ", so NEW takes the default: ", 0), 0u);
    EXPECT_EQ(Err().find('\n'), Err().size() - 1);
  } else {
    // Named key, value and file, on both streams; nothing of the file taken.
    const std::string message =
        "Error in INI file - " + path + ": " + c.key + "=" + c.text + " " + c.error + "\n";
    EXPECT_EQ(Err(), message);
    EXPECT_EQ(Out(), message);
    EXPECT_EQ(params.heq_a, 1234);
    EXPECT_EQ(params.heq_c, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HeqIniValues, HeqIniValueTest,
    ::testing::Values(
        // 8-bit fields: -128..255 in either spelling.
        ValueCase{"inhibition_correction", "200", true, -56, ""},
        ValueCase{"inhibition_correction", "255", true, -1, ""},
        ValueCase{"inhibition_correction", "-128", true, -128, ""},
        ValueCase{"inhibition_correction", "256", false, 0, "does not fit the field (-128 to 255)"},
        ValueCase{"inhibition_correction", "-129", false, 0,
                  "does not fit the field (-128 to 255)"},
        ValueCase{"TC_flags", "255", true, 255, ""}, ValueCase{"TC_flags", "-1", true, 255, ""},
        ValueCase{"TC_flags", "0", true, 0, ""},
        ValueCase{"TC_flags", "384", false, 0, "does not fit the field (-128 to 255)"},
        // 16-bit fields: -32768..65535.
        ValueCase{"heq_temp_offset", "70000", false, 0, "does not fit the field (-32768 to 65535)"},
        ValueCase{"heq_temp_offset", "-32768", true, -32768, ""},
        ValueCase{"heq_temp_offset", "65535", true, -1, ""},
        ValueCase{"T2_b", "65536", false, 0, "does not fit the field (-32768 to 65535)"},
        ValueCase{"T2_a5", "-32769", false, 0, "does not fit the field (-32768 to 65535)"},
        ValueCase{"T2_a5", "32767", true, 32767, ""},
        // 32-bit fields: what 32 bits carry, no more.
        ValueCase{"heq_a", "-2147483648", true, INT32_MIN, ""},
        ValueCase{"heq_a", "4294967295", true, -1, ""},
        ValueCase{"heq_b", "4294967296", false, 0,
                  "does not fit the field (-2147483648 to 4294967295)"},
        ValueCase{"heq_b", "-2147483649", false, 0,
                  "does not fit the field (-2147483648 to 4294967295)"},
        ValueCase{"heq_b", "99999999999999999999999", false, 0,
                  "does not fit the field (-2147483648 to 4294967295)"},
        // Spellings.
        ValueCase{"heq_a", "0x10", true, 16, ""}, ValueCase{"heq_a", "-0x1f", true, -31, ""},
        // The system reads only a lower-case prefix: what it would write (0)
        // is not what the file says (16).
        ValueCase{"heq_a", "0X10", false, 0, "is read by the system as 0"},
        ValueCase{"heq_a", "+7", true, 7, ""}, ValueCase{"heq_a", "5 ; a comment", true, 5, ""},
        ValueCase{"heq_a", "\"42\"", true, 42, ""}, ValueCase{"T2_b", "0xFFFF", true, -1, ""},
        ValueCase{"T2_b", "0x10000", false, 0, "does not fit the field (-32768 to 65535)"},
        // Empty values take the default.
        ValueCase{"TC_flags", "", true, 128, ""}, ValueCase{"heq_a", "   ", true, 0, ""},
        // Not a number: the system would read 12 or 0 and write it.
        ValueCase{"heq_a", "12abc", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "abc", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "-", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "0x", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "1.5", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "12 34", false, 0, "is not a whole number"},
        ValueCase{"heq_a", "0b101", false, 0, "is not a whole number"},
        // The system's reader sees only its first 29 characters: 12 would be
        // shown while it reads 0.
        ValueCase{"heq_a", "000000000000000000000000000000012", false, 0,
                  "is read by the system as 0"}));

TEST_F(HeqIniTest, AValueTooLongToReadWholeIsRefused) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  FakeProfileWriteFile(path, "[heq_info]\nheq_a=1 ;" + std::string(300, 'x') + "\n");
  HeqParams params{};
  EXPECT_FALSE(Load(params));
  EXPECT_NE(Err().find("heq_a=1 ;xxx"), std::string::npos);
  EXPECT_NE(Err().find("is not a whole number"), std::string::npos);
}

TEST_F(HeqIniTest, TheFirstRefusedValueStopsTheReading) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  FakeProfileWriteFile(path, "[heq_info]\nheq_b=x\nT2_a5=70000\n");
  HeqParams params{};
  EXPECT_FALSE(Load(params));
  EXPECT_EQ(Err(), "Error in INI file - " + path + ": heq_b=x is not a whole number\n");
}

// ---- Files that hold no HEQ parameters

// Their defaults would be shown as NEW and written over the watch's
// calibration by one yes: such a file is refused, whatever else it holds.
TEST_F(HeqIniTest, AFileWithoutTheSectionOrAnyOfItsKeysIsRefused) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  const std::string nothingSent =
      "Nothing was sent to the watch: NEW would hold only the defaults (TC_flags=128, the others "
      "0), and a yes would write them over its calibration.\n";
  const std::string noneOfTheKeys =
      "Error in INI file - " + path +
      ": [heq_info] holds none of heq_a, heq_b, heq_c, heq_temp_offset, inhibition_correction, "
      "TC_flags, T2_b, T2_a5\n";
  const struct {
    const char* name;
    const char* text;
    std::string err;
  } cases[] = {
      {"a misspelt section", "[heq_inf]\nheq_a=7\n",
       "Error in INI file - " + path + ": it has no section [heq_info], only [heq_inf]\n" +
           nothingSent},
      {"other sections only", "[other]\nheq_a=7\n[more]\n",
       "Error in INI file - " + path + ": it has no section [heq_info], only [other], [more]\n" +
           nothingSent},
      {"an empty section", "[heq_info]\n; nothing yet\n", noneOfTheKeys + nothingSent},
      {"misspelt keys only", "[heq_info]\nheq_aa=7\nT2-b=1\n",
       noneOfTheKeys + "In [heq_info] of " + path +
           " but none of its eight keys, not used: heq_aa, T2-b.\n" + nothingSent},
      // Only the first section of a name is read.
      {"the keys in a second section of the name", "[heq_info]\n[x]\n[heq_info]\nheq_a=7\n",
       noneOfTheKeys + nothingSent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProfileWriteFile(path, c.text);
    HeqParams params{};
    params.heq_a = 1234;
    EXPECT_FALSE(Load(params));
    EXPECT_EQ(params.heq_a, 1234);
    EXPECT_EQ(Err(), c.err);
    EXPECT_EQ(Out(), c.err.substr(0, c.err.find('\n') + 1));
  }
}

// Only the first of a key written twice is read (as the system's reader does):
// the user is told which value NEW takes.
TEST_F(HeqIniTest, AKeyGivenTwiceIsNamedWithTheValueTaken) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  FakeProfileWriteFile(path, std::string(kWithSection) + "HEQ_A=7\nT2_b=1\nT2_b=2\nx=1\nx=2\n");
  HeqParams params{};
  ASSERT_TRUE(Load(params));
  EXPECT_EQ(params.heq_a, 1);
  EXPECT_EQ(params.T2_b, 0);
  EXPECT_EQ(Err(), "In [heq_info] of " + path + " but none of its eight keys, not used: x.\n" +
                       "heq_a is given 2 times in [heq_info] of " + path +
                       "; NEW takes the first: heq_a=1.\n" +
                       "T2_b is given 3 times in [heq_info] of " + path +
                       "; NEW takes the first: T2_b=0.\n");
}

// ---- ini=FILE

TEST_F(HeqIniTest, TheFileIniNamesIsReadInsteadOfTheSearch) {
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), "[heq_info]\nheq_a=1\n");
  FakeProfileWriteFile("C:\\cal\\watch2.ini", "[heq_info]\nheq_a=2\n");
  FakeProfileWriteFile(FakeProfilePath("\\sub\\w3.ini"), "[heq_info]\nheq_a=3\n");
  const struct {
    const char* named;
    const char* asked;  // the full path opened
    int32_t heqA;
    const char* used;
  } cases[] = {
      {"C:\\cal\\watch2.ini", "C:\\cal\\watch2.ini", 2, "C:\\cal\\watch2.ini"},
      // Named as its folder spells it.
      {"c:\\CAL\\WATCH2.INI", "c:\\CAL\\WATCH2.INI", 2, "C:\\cal\\watch2.ini"},
      // A relative name from the current folder.
      {"sub\\w3.ini", "C:\\work\\sub\\w3.ini", 3, "C:\\work\\sub\\w3.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    FakeProfile().calls.clear();
    HeqParams params{};
    ASSERT_TRUE(Load(params, c.named)) << Err();
    EXPECT_EQ(params.heq_a, c.heqA);
    EXPECT_EQ(Out(), std::string("INI file used: ") + c.used + "\n");
    // Only the named file was looked at.
    ASSERT_FALSE(FakeProfile().calls.empty());
    EXPECT_EQ(FakeProfile().calls[0], std::string("sections ") + c.asked);
    for (const std::string& call : FakeProfile().calls)
      EXPECT_EQ(call.rfind("sections ", 0) == 0, &call == &FakeProfile().calls[0]) << call;
  }
}

TEST_F(HeqIniTest, AFileIniNamesThatCannotBeReadIsNamed) {
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), kWithSection);
  FakeProfileWriteFile("C:\\cal\\plain.txt", "heq_a=1\n");
  const struct {
    const char* named;
    bool directoryFails;
    std::string err;
  } cases[] = {
      {"missing.ini", false,
       "Error finding INI file - C:\\work\\missing.ini\nThe file named with ini= is not there, or "
       "holds no section (a file without any section counts as missing).\n"},
      {"C:\\cal\\plain.txt", false,
       "Error finding INI file - C:\\cal\\plain.txt\nThe file named with ini= is not there, or "
       "holds no section (a file without any section counts as missing).\n"},
      {"C:\\folder", false,
       "Error finding INI file - C:\\folder\nThe file named with ini= cannot be read as an INI "
       "file: it is a folder.\n"},
      {"w.ini", true,
       "Error finding INI file - w.ini\nThe file named with ini= cannot be read as an INI file: "
       "the current folder cannot be read.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    FakeProfile().directoryFails = c.directoryFails;
    HeqParams params{};
    params.heq_b = 77;
    EXPECT_FALSE(Load(params, c.named));
    EXPECT_EQ(params.heq_b, 77);
    EXPECT_EQ(Err(), c.err);
  }
}

}  // namespace
