/*
 * Checks how ParseSetterOptions turns the setter's arguments into settings, a tempoff count and a
 * refused flag, and what it writes when it refuses one. Each case builds an argv behind a fixed
 * program name and parses it through Parse into the shared g_parsed. It then compares the seven
 * settings as one Settings value against a default one edited by With. Accepted cases expect
 * silence on both fake streams. Refused ones expect the same message on both, one line per refused
 * argument, while the other arguments still apply. Further tests call the option handlers, the
 * refusal text and the option table directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_system_kind.h"
#include "tools/setter_options.h"

namespace {

// The seven settings after a parse, for comparing whole states.
struct Settings {
  // Zone offset in quarter hours: the tzoff= minutes divided by 15 toward zero and held to
  // -96..96, so tzoff=90 gives 6 and tzoff=-5000 gives -96.
  int32_t tzoffQuarters = 0;
  bool tzoffGiven = false;
  int32_t tempoffValue = 0;
  bool tempoffGiven = false;
  // -1 with tzGiven false is the untouched default; tz=-1 gives the same index with tzGiven true,
  // so only the flag tells the two apart.
  int32_t tzIndex = -1;
  bool tzGiven = false;
  // -1 is automatic, which a dst= value without a leading number restores; there is no given flag,
  // and any number read, 7 and INT32_MIN included, is kept as it is.
  int32_t dstMode = -1;
};

// What the last Parse returned.
SetterCommandLine g_parsed;

// The braces fill Settings by position, so they must list the fields in Settings' own order.
Settings Current() {
  const SetterSettings& s = g_parsed.settings;
  return {s.tzoffQuarters, s.tzoffGiven, s.tempoffValue, s.tempoffGiven,
          s.tzIndex,       s.tzGiven,    s.dstMode};
}

// EXPECT_EQ needs this to compare whole states, and it uses the operator<< below to print both
// sides when they differ.
bool operator==(const Settings& a, const Settings& b) {
  return a.tzoffQuarters == b.tzoffQuarters && a.tzoffGiven == b.tzoffGiven &&
         a.tempoffValue == b.tempoffValue && a.tempoffGiven == b.tempoffGiven &&
         a.tzIndex == b.tzIndex && a.tzGiven == b.tzGiven && a.dstMode == b.dstMode;
}

std::ostream& operator<<(std::ostream& os, const Settings& s) {
  return os << "{tzoff " << s.tzoffQuarters << (s.tzoffGiven ? " given" : "") << ", tempoff "
            << s.tempoffValue << (s.tempoffGiven ? " given" : "") << ", tz " << s.tzIndex
            << (s.tzGiven ? " given" : "") << ", dst " << s.dstMode << "}";
}

// Parses the arguments after a program name.
int Parse(std::vector<std::string> args) {
  // Clears the fake streams, so out and err afterwards hold only the messages of this parse.
  FakeOsReset();
  std::vector<char*> argv;
  std::string program = "ORV2SET.exe";
  // Each pointer points into program or into the by-value args, and both outlive the call; an
  // empty argument passes a pointer to its terminating null.
  argv.push_back(&program[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  // Overwrites g_parsed, so Current and the refused flag always describe this latest parse.
  g_parsed = ParseSetterOptions(static_cast<int>(argv.size()), argv.data());
  // Per the cases, a tempoff= argument is counted when its handler reports a tempoff given so far,
  // so an empty value counts only after a numeric one: tempoff=5 then tempoff= gives 2.
  return g_parsed.tempoffCount;
}

// Starts from the defaults (tz and dst -1, the rest 0 or false) and applies one lambda, so each
// case names only the fields it changes; the lambdas chain their assignments with the comma
// operator.
Settings With(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  // The tempoff count Parse is expected to return.
  int count;
  Settings settings;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class SetterOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SetterOptionsTest, ParsesIntoSettings) {
  const OptionCase& c = GetParam();
  EXPECT_EQ(Parse(c.args), c.count) << c.name;
  EXPECT_EQ(Current(), c.settings) << c.name;
  EXPECT_FALSE(g_parsed.refused) << c.name;
  // Accepted arguments, including those the setter reads but does not store, write nothing to
  // either stream.
  EXPECT_EQ(FakeOs().out, "") << c.name;
  EXPECT_EQ(FakeOs().err, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetterOptionsTest,
    ::testing::Values(
        OptionCase{"nothing", {}, 0, Settings{}},
        OptionCase{"tempoff with an empty value is not counted", {"tempoff="}, 0, Settings{}},
        OptionCase{"tempoff counted", {"tempoff=12"}, 1, With([](Settings& s) {
                     s.tempoffValue = 12, s.tempoffGiven = true;
                   })},
        OptionCase{"a later empty tempoff= counts once one was given",
                   {"tempoff=5", "tempoff="},
                   2,
                   With([](Settings& s) { s.tempoffValue = 5, s.tempoffGiven = true; })},
        OptionCase{
            "later tempoff overwrites", {"tempoff=5", "TEMPOFF=-25"}, 2, With([](Settings& s) {
              s.tempoffValue = -25, s.tempoffGiven = true;
            })},
        OptionCase{"tempoff limits", {"tempoff=-32768", "tempoff=32767"}, 2, With([](Settings& s) {
                     // Both ends of the 16-bit range are taken; the later one stands, and each is
                     // counted.
                     s.tempoffValue = 32767, s.tempoffGiven = true;
                   })},
        OptionCase{"TZOFF in capitals", {"TZOFF=90"}, 0, With([](Settings& s) {
                     // 90 / 15 = 6 quarters, and the option name matches in capitals too.
                     s.tzoffQuarters = 6, s.tzoffGiven = true;
                   })},
        OptionCase{"tzoff limited below", {"tzoff=-5000"}, 0, With([](Settings& s) {
                     // -5000 / 15 is -333, held to -96.
                     s.tzoffQuarters = -96, s.tzoffGiven = true;
                   })},
        OptionCase{"tzoff limited above", {"tzoff=2000"}, 0, With([](Settings& s) {
                     // 2000 / 15 is 133 after truncation, held to 96.
                     s.tzoffQuarters = 96, s.tzoffGiven = true;
                   })},
        OptionCase{"tzoff truncates toward zero", {"tzoff=-330"}, 0, With([](Settings& s) {
                     // -330 minutes is -22 quarters; the sign survives the division.
                     s.tzoffQuarters = -22, s.tzoffGiven = true;
                   })},
        OptionCase{"empty and blank values change nothing",
                   {"tzoff=", "tzoff= ", "tz=", "tz=\t", "tempoff= "},
                   0,
                   Settings{}},
        OptionCase{"tzoff with a blank before the sign", {"tzoff= -60"}, 0, With([](Settings& s) {
                     // Blanks before the sign are skipped, so " -60" reads as -60 minutes, -4
                     // quarters.
                     s.tzoffQuarters = -4, s.tzoffGiven = true;
                   })},
        OptionCase{"dst without a number means automatic", {"dst=1", "dst="}, 0, Settings{}},
        OptionCase{
            "dst with text and no number means automatic", {"dst=0", "dst=auto"}, 0, Settings{}},
        OptionCase{"dst=7 kept (no DST byte sent)", {"dst=7"}, 0, With([](Settings& s) {
                     // 7 is stored as read; the zone request built from it sends no DST byte.
                     s.dstMode = 7;
                   })},
        OptionCase{"Dst=0", {"Dst=0"}, 0, With([](Settings& s) { s.dstMode = 0; })},
        OptionCase{
            "tz=12", {"tz=12"}, 0, With([](Settings& s) { s.tzIndex = 12, s.tzGiven = true; })},
        OptionCase{"tz= changes nothing", {"tz=12", "tz="}, 0, With([](Settings& s) {
                     s.tzIndex = 12, s.tzGiven = true;
                   })},
        OptionCase{"tz=-1 (row byte 0xFF)", {"tz=-1"}, 0, With([](Settings& s) {
                     // The same index as the default, but now with tzGiven true.
                     s.tzIndex = -1, s.tzGiven = true;
                   })},
        OptionCase{
            "tz=-3 (no row) and the largest row", {"tz=255", "tz=-3"}, 0, With([](Settings& s) {
              // 255 is taken as the largest row, and a negative value such as -3 then replaces it
              // without refusal.
              s.tzIndex = -3, s.tzGiven = true;
            })},
        OptionCase{"the text after the number is ignored",
                   {"tz=7abc", "tempoff=+3x"},
                   1,
                   With([](Settings& s) {
                     // Reading stops at the first character that is not a digit: "7abc" gives 7,
                     // and "+3x" gives 3 with its plus sign accepted.
                     s.tzIndex = 7, s.tzGiven = true, s.tempoffValue = 3, s.tempoffGiven = true;
                   })},
        OptionCase{"the values every program reads, requests and empty arguments pass",
                   {"port=/dev/ttyACM0", "LOG=w.csv", "Ntp=pool.ntp.org", "", "-V", "--help"},
                   0,
                   Settings{}},
        OptionCase{
            "prefix over the option name only", {"tz=4=5", "dst=1dst=0"}, 0, With([](Settings& s) {
              // Only the leading "name=" is matched and the rest is read as a number up to its
              // first non-digit, so tz=4=5 gives 4 and dst=1dst=0 gives 1.
              s.tzIndex = 4, s.tzGiven = true, s.dstMode = 1;
            })},
        OptionCase{"32-bit limits read exactly",
                   {"tzoff=2147483647", "dst=-2147483648"},
                   0,
                   With([](Settings& s) {
                     // 2147483647 minutes fits in 32 bits and is then held to 96 quarters, while
                     // INT32_MIN is stored unchanged; one step past either end is refused.
                     s.tzoffQuarters = 96, s.tzoffGiven = true, s.dstMode = INT32_MIN;
                   })}),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // case name becomes '_'.
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        name += (isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
      }
      return name;
    });

TEST(SetterOptionsTable, NamesAndOrder) {
  const char* names[] = {"tzoff=", "tempoff=", "tz=", "dst="};
  // Checks the table's first kSetterOptionCount entries against these four names in this order.
  for (int i = 0; i < kSetterOptionCount; ++i) EXPECT_STREQ(kSetterOptionTable[i].name, names[i]);
}

// Only tempoff's handler can return true: it reports whether a tempoff has been given so far, so
// "x" gives false before "4" and true after it.
TEST(SetterOptionsHandlers, Results) {
  SetterSettings settings;
  EXPECT_FALSE(OnTzoffOption("60", settings));
  EXPECT_FALSE(OnTzOption("3", settings));
  EXPECT_FALSE(OnDstOption("1", settings));
  EXPECT_FALSE(OnTempoffOption("x", settings));
  EXPECT_TRUE(OnTempoffOption("4", settings));
  EXPECT_TRUE(OnTempoffOption("x", settings));  // tempoffGiven stays true
}

// Each handler's refusal is told beside its bool, and the next handler called
// starts without it.
TEST(SetterOptionsHandlers, TheLastRefusalIsToldBesideTheResult) {
  // One handler call, with the bool it should return and the refusal text expected right after it.
  struct Call {
    bool (*handler)(const char*, SetterSettings&);
    const char* rest;
    bool result;
    const char* refusal;  // nullptr: taken or ignored
  };
  // Each refused value is followed by one the handler takes or ignores, showing the refusal is not
  // carried over; an empty tzoff and a dst of "auto" are ignored without one.
  const Call calls[] = {
      {OnTzOption, "300", false, "a zone row must be 255 or less"},
      {OnTzOption, "3", false, nullptr},
      {OnTempoffOption, "40000", false, "a temperature offset must lie within -32768..32767"},
      {OnTempoffOption, "4", true, nullptr},
      {OnTzoffOption, "abc", false, "the value does not begin with a number"},
      {OnTzoffOption, "", false, nullptr},
      {OnDstOption, "99999999999", false, "the number does not fit in 32 bits"},
      {OnDstOption, "auto", false, nullptr},
  };
  SetterSettings settings;
  for (const Call& c : calls) {
    EXPECT_EQ(c.handler(c.rest, settings), c.result) << c.rest;
    // Read straight after the call, because the next handler call starts without it.
    const char* refusal = SetterOptionRefusal();
    // A null on either side becomes "(none)", so both compare as strings and a mismatch prints
    // readably.
    EXPECT_EQ(refusal == nullptr ? std::string("(none)") : std::string(refusal),
              c.refusal == nullptr ? std::string("(none)") : std::string(c.refusal))
        << c.rest;
  }
}

struct RefusalCase {
  std::vector<std::string> args;
  const char* message;  // the whole message, on both streams
  Settings settings;    // the refused argument changes nothing
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.args[0]; }

class SetterOptionRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused argument sets refused and writes its message to both streams; arguments before it keep
// their effect, and a later valid one still applies, as the last case shows with dst=0.
TEST_P(SetterOptionRefusalTest, RefusesWithMessageNamingTheArgument) {
  const RefusalCase& c = GetParam();
  Parse(c.args);
  EXPECT_TRUE(g_parsed.refused);
  EXPECT_EQ(FakeOs().out, c.message);
  EXPECT_EQ(FakeOs().err, c.message);
  EXPECT_EQ(Current(), c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetterOptionRefusalTest,
    ::testing::Values(
        RefusalCase{{"tz=300"},
                    "Argument \"tz=300\" refused: a zone row must be 255 or less.\n",
                    Settings{}},
        RefusalCase{{"tz=2", "tz=256"},
                    "Argument \"tz=256\" refused: a zone row must be 255 or less.\n",
                    With([](Settings& s) { s.tzIndex = 2, s.tzGiven = true; })},
        RefusalCase{{"tempoff=70000"},
                    "Argument \"tempoff=70000\" refused: a temperature offset must lie within "
                    "-32768..32767.\n",
                    Settings{}},
        RefusalCase{{"TEMPOFF=-32769"},
                    "Argument \"TEMPOFF=-32769\" refused: a temperature offset must lie within "
                    "-32768..32767.\n",
                    Settings{}},
        RefusalCase{{"tzoff=99999999999"},
                    "Argument \"tzoff=99999999999\" refused: the number does not fit in 32 "
                    "bits.\n",
                    Settings{}},
        RefusalCase{{"tzoff=2147483648"},
                    "Argument \"tzoff=2147483648\" refused: the number does not fit in 32 "
                    "bits.\n",
                    Settings{}},
        RefusalCase{{"dst=1", "dst=-2147483649"},
                    "Argument \"dst=-2147483649\" refused: the number does not fit in 32 bits.\n",
                    With([](Settings& s) { s.dstMode = 1; })},
        RefusalCase{{"tempoff=abc"},
                    "Argument \"tempoff=abc\" refused: the value does not begin with a number.\n",
                    Settings{}},
        RefusalCase{{"tempoff=5", "tempoff=x"},
                    "Argument \"tempoff=x\" refused: the value does not begin with a number.\n",
                    With([](Settings& s) { s.tempoffValue = 5, s.tempoffGiven = true; })},
        RefusalCase{{"tz=x"},
                    "Argument \"tz=x\" refused: the value does not begin with a number.\n",
                    Settings{}},
        RefusalCase{{"tz=4", "TZ= -"},
                    "Argument \"TZ= -\" refused: the value does not begin with a number.\n",
                    With([](Settings& s) { s.tzIndex = 4, s.tzGiven = true; })},
        RefusalCase{{"tzoff=abc"},
                    "Argument \"tzoff=abc\" refused: the value does not begin with a number.\n",
                    Settings{}},
        RefusalCase{{"tz=-4294967297"},
                    "Argument \"tz=-4294967297\" refused: the number does not fit in 32 bits.\n",
                    Settings{}},
        RefusalCase{{"tz=300", "tempoff=", "dst=0"},
                    "Argument \"tz=300\" refused: a zone row must be 255 or less.\n",
                    With([](Settings& s) { s.dstMode = 0; })}));

// What the setter knows, as its refusal of an unknown argument lists it.
const std::string kKnownNames =
    "port=, log=, ntp=, tzoff=, tz=, dst=, tempoff=, -h, --help, --version, -V";

// Builds the expected line for an unknown argument; known can be widened, for example with ", /?"
// where the system kind accepts it.
std::string UnknownRefusal(const std::string& argument, const std::string& known = kKnownNames) {
  return "Argument \"" + argument + "\" refused: it is none of " + known + ".\n";
}

// A mistyped name would leave its setting at the PC's value and still write
// the watch: every argument that matches no name is refused, each named.
TEST(SetterOptionRefusal, UnknownArgumentsAreRefused) {
  // On Linux "/?" is unknown, so it is refused here along with the mistyped names.
  const FakeSystemKindScope onLinux(SystemKind::kLinux);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> refused;
    Settings settings;  // what the known arguments still set
  } cases[] = {
      {{"tempof=3"}, {"tempof=3"}, Settings{}},
      {{"tzoff"}, {"tzoff"}, Settings{}},  // the name without its equals sign
      {{"--dry-run"}, {"--dry-run"}, Settings{}},
      {{"hello", "-tz=3", "t=", "", "dstx=1"}, {"hello", "-tz=3", "t=", "dstx=1"}, Settings{}},
      {{"tz=4", "tz 5", "/?"},
       {"tz 5", "/?"},  // "/?" asks for help on Windows only
       With([](Settings& s) { s.tzIndex = 4, s.tzGiven = true; })},
      {{"-v", "--HELP"}, {"-v", "--HELP"}, Settings{}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's first argument.
    SCOPED_TRACE(c.args[0]);
    Parse(c.args);
    std::string message;
    // One line per refused argument, in argument order; the empty argument is skipped rather than
    // refused.
    for (const std::string& argument : c.refused) message += UnknownRefusal(argument);
    EXPECT_TRUE(g_parsed.refused);
    EXPECT_EQ(FakeOs().out, message);
    EXPECT_EQ(FakeOs().err, message);
    EXPECT_EQ(Current(), c.settings);
  }
}

// Runs without a FakeSystemKindScope, under the fake's default kind, where "/?" is accepted and
// the list of known names ends with ", /?".
TEST(SetterOptionRefusal, OnWindowsSlashQuestionMarkIsKnown) {
  Parse({"/?"});
  EXPECT_FALSE(g_parsed.refused);
  Parse({"/h"});
  // Parse reset the fake, so err holds only the refusal of "/h".
  EXPECT_EQ(FakeOs().err, UnknownRefusal("/h", kKnownNames + ", /?"));
}

TEST(SetterOptionRefusal, EveryRefusedArgumentIsNamed) {
  // Parsing goes on after a refusal: tz=5 is taken silently, and both refusals are written in
  // argument order.
  Parse({"tz=300", "tempoff=40000", "tz=5"});
  EXPECT_TRUE(g_parsed.refused);
  EXPECT_EQ(FakeOs().err,
            "Argument \"tz=300\" refused: a zone row must be 255 or less.\n"
            "Argument \"tempoff=40000\" refused: a temperature offset must lie within "
            "-32768..32767.\n");
}

TEST(SetterOptionRefusal, ANewParseStartsWithoutTheRefusal) {
  Parse({"tz=300"});
  // ASSERT stops the test here, so the check below only runs after a parse that really refused.
  ASSERT_TRUE(g_parsed.refused);
  Parse({"tz=3"});
  // refused belongs to each result rather than to the parser, so a clean parse after a refused one
  // reports none.
  EXPECT_FALSE(g_parsed.refused);
}

}  // namespace
