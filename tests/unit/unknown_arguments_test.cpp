// Arguments a program does not know: each program by the names its own help
// lists, and the one line the reader, the parameter tool and the dump add
// after their run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_system_kind.h"
#include "platform/portable/output.h"
#include "tools/unknown_arguments.h"

namespace {

void Note(ProgramId program, std::vector<std::string> args) {
  FakeOsReset();
  PrintCue("\n");  // the run's output ended its line
  FakeOs().err.clear();
  std::vector<char*> argv;
  std::string name = "program";
  argv.push_back(&name[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  NoteUnknownArguments(program, static_cast<int>(argv.size()), argv.data());
}

TEST(UnknownArguments, EachProgramKnowsItsOwnNames) {
  const FakeSystemKindScope onLinux(SystemKind::kLinux);
  const struct {
    ProgramId program;
    std::vector<std::string> args;
    const char* note;  // nullptr: nothing written
  } cases[] = {
      {ProgramId::kGet, {"PORT=/dev/ttyACM0", "log=w.csv", "ntp=pool.ntp.org", "", "-V"}, nullptr},
      {ProgramId::kGet,
       {"tz=3", "port=x", "logg"},
       "Arguments not known, ignored: \"tz=3\", \"logg\" (known: port=, log=, ntp=, -h, --help, "
       "--version, -V).\n"},
      // The dump keeps no rate log and asks no time server.
      {ProgramId::kDump,
       {"log=w.csv", "ntp=pool.ntp.org", "port=x"},
       "Arguments not known, ignored: \"log=w.csv\", \"ntp=pool.ntp.org\" (known: port=, -h, "
       "--help, --version, -V).\n"},
      {ProgramId::kParam,
       {"log=w.csv", "ntp=pool.ntp.org"},
       "Arguments not known, ignored: \"ntp=pool.ntp.org\" (known: port=, log=, -h, --help, "
       "--version, -V).\n"},
      {ProgramId::kParam,
       {"/?"},
       "Arguments not known, ignored: \"/?\" (known: port=, log=, -h, --help, --version, -V).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Note(c.program, c.args);
    EXPECT_EQ(FakeOs().err, c.note ? c.note : "");
    EXPECT_EQ(FakeOs().out, "");
  }
}

TEST(UnknownArguments, TheSetterKnowsItsOptionsAndWindowsItsHelpRequest) {
  for (const char* known : {"tzoff=60", "TZ=3", "dst=", "tempoff=1", "port=COM3", "/?"})
    EXPECT_FALSE(IsUnknownArgument(ProgramId::kSet, known)) << known;
  for (const char* unknown : {"tempof=3", "tzoff", "-tz=3", "--dry-run"})
    EXPECT_TRUE(IsUnknownArgument(ProgramId::kSet, unknown)) << unknown;
  EXPECT_TRUE(IsUnknownArgument(ProgramId::kGet, "tempoff=3"));
}

}  // namespace
