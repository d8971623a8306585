// Arguments a program does not know: each program by the names its own help
// lists; the reader, the parameter tool and the dump refuse one that looks like
// a mistyped name of theirs and name the others, both before their run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_profile.h"
#include "fakes/fake_system_kind.h"
#include "setter_test_support.h"
#include "sync/exit_status.h"
#include "tools/unknown_arguments.h"

namespace {

TEST(UnknownArguments, EachProgramNamesWhatItDoesNotKnowAndRefusesAMistypedName) {
  const FakeSystemKindScope onLinux(SystemKind::kLinux);
  const struct {
    ProgramId program;
    std::vector<std::string> args;
    bool accepted;
    const char* err;  // on standard error, and on standard output too when refused
  } cases[] = {
      {ProgramId::kGet,
       {"PORT=/dev/ttyACM0", "log=w.csv", "ntp=pool.ntp.org", "", "-V", "--report"},
       true,
       ""},
      {ProgramId::kGet,
       {"tz=3", "port=x", "--verbose"},
       true,
       "Arguments not known, ignored: \"tz=3\", \"--verbose\" (known: port=, log=, ntp=, "
       "--report, -h, --help, --version, -V).\n"},
      // A flag is spelt exactly.
      {ProgramId::kGet,
       {"--REPORT"},
       true,
       "Arguments not known, ignored: \"--REPORT\" (known: port=, log=, ntp=, --report, -h, "
       "--help, --version, -V).\n"},
      // The issue's own typos, each refused with the name it looks like.
      {ProgramId::kGet,
       {"port=/dev/ttyACM0", "lgo=watch.csv"},
       false,
       "Argument \"lgo=watch.csv\" refused: it looks like a mistyped log= (known: port=, log=, "
       "ntp=, --report, -h, --help, --version, -V).\n"},
      {ProgramId::kGet,
       {"prot=/dev/ttyACM0", "npt=pool.ntp.org", "tz=3"},
       false,
       "Argument \"prot=/dev/ttyACM0\" refused: it looks like a mistyped port= (known: port=, "
       "log=, ntp=, --report, -h, --help, --version, -V).\n"
       "Argument \"npt=pool.ntp.org\" refused: it looks like a mistyped ntp= (known: port=, "
       "log=, ntp=, --report, -h, --help, --version, -V).\n"},
      // The dump keeps no rate log and asks no time server: those are only unknown.
      {ProgramId::kDump,
       {"log=w.csv", "ntp=pool.ntp.org", "port=x"},
       true,
       "Arguments not known, ignored: \"log=w.csv\", \"ntp=pool.ntp.org\" (known: port=, -h, "
       "--help, --version, -V).\n"},
      {ProgramId::kDump,
       {"Prot=COM3"},
       false,
       "Argument \"Prot=COM3\" refused: it looks like a mistyped port= (known: port=, -h, "
       "--help, --version, -V).\n"},
      {ProgramId::kParam,
       {"log=w.csv", "ntp=pool.ntp.org", "ini=a.ini"},
       true,
       "Arguments not known, ignored: \"ntp=pool.ntp.org\" (known: port=, log=, ini=, -h, "
       "--help, --version, -V).\n"},
      {ProgramId::kParam,
       {"/?"},
       true,
       "Arguments not known, ignored: \"/?\" (known: port=, log=, ini=, -h, --help, --version, "
       "-V).\n"},
      {ProgramId::kParam,
       {"in=my.ini"},
       false,
       "Argument \"in=my.ini\" refused: it looks like a mistyped ini= (known: port=, log=, ini=, "
       "-h, --help, --version, -V).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    FakeOsReset();
    EXPECT_EQ(CheckToolArguments(c.program, c.args), c.accepted);
    EXPECT_EQ(FakeOs().err, c.err);
    EXPECT_EQ(FakeOs().out, c.accepted ? "" : c.err);
  }
}

TEST(UnknownArguments, OneEditFromTheBeginningOfANameIsAMistypedName) {
  const struct {
    const char* argument;
    const char* looksLike;  // "" when none
  } cases[] = {
      {"lgo=w.csv", "log="},   // two neighbours swapped
      {"lo=w.csv", "log="},    // a letter left out
      {"logg=w.csv", "log="},  // a letter added
      {"lof=w.csv", "log="},   // a letter replaced
      {"LGO=w.csv", "log="},   // letter case aside
      {"log", "log="},         // the '=' left out
      {"log:w.csv", "log="},   // the '=' replaced
      {"logw.csv", "log="},    // the '=' left out before the value
      {"porrt=x", "port="},
      {"pot=x", "port="},
      {"tnp=x", "ntp="},
      {"nttp=x", "ntp="},
      // Two edits, or too short to be one: unknown, not refused.
      {"lgoo=w.csv", ""},
      {"lo", ""},
      {"tz=3", ""},
      {"pt=x", ""},
      {"--report=x", ""},
      {"-V2", ""},
      // Known: no mistake.
      {"log=w.csv", ""},
      {"LOG=", ""},
      {"port=log=x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MistypedNameOf(ProgramId::kGet, c.argument), c.looksLike) << c.argument;
}

TEST(UnknownArguments, TheSetterKnowsItsOptionsAndWindowsItsHelpRequest) {
  for (const char* known : {"tzoff=60", "TZ=3", "dst=", "tempoff=1", "port=COM3", "/?"})
    EXPECT_FALSE(IsUnknownArgument(ProgramId::kSet, known)) << known;
  for (const char* unknown : {"tempof=3", "tzoff", "-tz=3", "--dry-run", "--report", "ini=a"})
    EXPECT_TRUE(IsUnknownArgument(ProgramId::kSet, unknown)) << unknown;
  EXPECT_TRUE(IsUnknownArgument(ProgramId::kGet, "tempoff=3"));
}

// A typo must not cost the run: each tool refuses it after its banner, before
// it looks for the access point, the INI file or the time server.
TEST(UnknownArguments, EachToolRefusesAMistypedNameBeforeAnythingIsOpened) {
  const FakeSystemKindScope onLinux(SystemKind::kLinux);
  const struct {
    const char* tool;
    int (*run)(const ProgramArgs&);
    std::string argument;
    const char* looksLike;
    const char* known;
    int status;
    bool banner;  // the report measures nothing and announces nothing
  } cases[] = {
      {"ORV2GET", RunAccuracyReader, "lgo=watch.csv", "log=", "port=, log=, ntp=, --report",
       kGetArgumentRefused, true},
      {"ORV2GET --report", RunRateReport, "lgo=watch.csv", "log=", "port=, log=, ntp=, --report",
       kReportRefused, false},
      {"ORV2PARAM", RunHeqParameterTool, "prot=COM5",
       "port=", "port=, log=, ini=", kParamArgumentRefused, true},
      {"ORV2DUMP", RunMemoryDump, "prot=COM5", "port=", "port=", kDumpArgumentRefused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ResetSetterWorld();
    FakeProfileReset();
    ProgramArgs args;
    args.given = {"ntp=pool.ntp.org", c.argument};
    args.ntp = "pool.ntp.org";
    EXPECT_EQ(c.run(args), c.status);
    EXPECT_EQ(c.status, -6);
    const std::string refusal = "Argument \"" + c.argument +
                                "\" refused: it looks like a mistyped " + c.looksLike +
                                " (known: " + c.known + ", -h, --help, --version, -V).\n";
    EXPECT_EQ(FakeOs().err, refusal);
    EXPECT_EQ(c.banner ? FakeOs().out.substr(FakeOs().out.find('\n') + 1) : FakeOs().out, refusal);
    EXPECT_EQ(FakePorts().calls, 0);
    EXPECT_EQ(FakeAp().opens, 0);
    EXPECT_TRUE(FakeProfile().calls.empty());
  }
}

}  // namespace
