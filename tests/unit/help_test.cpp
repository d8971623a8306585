// The help and version texts: per program and per system, in the form the
// manual pages are made from.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_system_kind.h"
#include "platform/portable/output.h"
#include "sync/exit_status.h"
#include "tools/help.h"

namespace {

struct ProgramCase {
  ProgramId id;
  const char* linuxName;
  const char* windowsName;
  std::vector<std::string> arguments;  // as the help lists them, in order
};

const ProgramCase kPrograms[] = {
    {ProgramId::kGet,
     "orv2get",
     "ORV2GET.exe",
     {"port=PATH", "log=FILE", "ntp=HOST[:PORT]", "--report"}},
    {ProgramId::kSet,
     "orv2set",
     "ORV2SET.exe",
     {"port=PATH", "log=FILE", "ntp=HOST[:PORT]", "tzoff=MINUTES", "tz=ROW", "dst=MODE",
      "tempoff=N"}},
    {ProgramId::kParam, "orv2param", "ORV2PARAM.exe", {"port=PATH", "log=FILE", "ini=FILE"}},
    {ProgramId::kDump, "orv2dump", "ORV2DUMP.exe", {"port=PATH"}},
};

// Splits text at each '\n' into lines without their newlines, so a trailing newline adds no empty
// last line: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The names of the argument lines ("  name   text") after "Arguments".
std::vector<std::string> ListedArguments(const std::string& help) {
  std::vector<std::string> names;
  bool inArguments = false;
  for (const std::string& line : Lines(help)) {
    // A line beginning "Arguments" turns listing on, and "Other arguments" ends the scan, so only
    // entries between those two headings are collected.
    if (line.rfind("Arguments", 0) == 0) inArguments = true;
    if (line.rfind("Other arguments", 0) == 0) break;
    // Only lines indented by exactly two spaces name an argument; lines indented further go on
    // with the text above and are skipped.
    if (!inArguments || line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ')
      continue;
    // The name runs from column 2 to the first double space, so "  port=PATH   the serial port"
    // gives "port=PATH".
    names.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  return names;
}

TEST(Help, EachProgramListsItsArgumentsUnderItsOwnNameOnEachSystem) {
  for (const ProgramCase& program : kPrograms) {
    for (SystemKind system : {SystemKind::kLinux, SystemKind::kWindows}) {
      const bool windows = system == SystemKind::kWindows;
      const std::string name = windows ? program.windowsName : program.linuxName;
      SCOPED_TRACE(name);
      // The scope sets the system that HelpText sees, so it must be made before the text is built;
      // it ends with each pass of the loop.
      const FakeSystemKindScope scope(system);
      const std::string help = HelpText(program.id);
      const std::vector<std::string> lines = Lines(help);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "Usage: " + name + " [ARGUMENT]...");
      // The program's own arguments come first, then help and version; only Windows adds "/?" to
      // the help entry.
      std::vector<std::string> expected = program.arguments;
      expected.push_back(windows ? "/?, -h, --help" : "-h, --help");
      expected.push_back("--version, -V");
      EXPECT_EQ(ListedArguments(help), expected);
      EXPECT_NE(help.find("\nExit status:\n  0 "), std::string::npos);
      // The user is pointed at pages that are there, not at the sources.
      EXPECT_NE(help.find(windows ? "\nMore in README.txt" : "/doc/orv2-tools/README.md"),
                std::string::npos);
      EXPECT_EQ(help.find("sources"), std::string::npos);
      EXPECT_NE(help.find(windows ? "port=COM7" : "port=/dev/ttyACM0"), std::string::npos);
      // The other system's names never show.
      EXPECT_EQ(help.find(windows ? program.linuxName : program.windowsName), std::string::npos);
      // Every line of the help must fit in 79 characters.
      for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

TEST(Help, ExitStatusesThatOnlySomeProgramsHave) {
  // Linux only: these checks look for status codes and headings that do not depend on the system.
  const FakeSystemKindScope scope(SystemKind::kLinux);
  EXPECT_NE(HelpText(ProgramId::kParam).find("\n  -41 "), std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kParam).find("\n  -42 "), std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kParam).find("\n  -6     the log= FILE cannot be written"),
            std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kSet).find("\n  -7 "), std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kSet).find("\nWith tempoff=:\n"), std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kGet).find("\nWith --report:\n"), std::string::npos);
  EXPECT_NE(HelpText(ProgramId::kDump).find("\n  -6     an argument looks like a mistyped name"),
            std::string::npos);
  EXPECT_EQ(HelpText(ProgramId::kDump).find("log="), std::string::npos);
}

// One list of exit statuses as the help shows it: its heading ("" for the
// first) and "N meaning" a status, the meaning's lines joined.
struct ListedStatuses {
  std::string heading;
  std::vector<std::string> statuses;
  // Comparing whole lists lets one EXPECT_EQ check the headings, the order and the text of every
  // status at once.
  bool operator==(const ListedStatuses& other) const {
    return heading == other.heading && statuses == other.statuses;
  }
};

// Gives gtest a readable form of a list when a comparison fails, e.g. "[With --report:] {0 ...}
// {-3 ...}".
std::ostream& operator<<(std::ostream& out, const ListedStatuses& list) {
  out << "[" << list.heading << "]";
  for (const std::string& status : list.statuses) out << " {" << status << "}";
  return out;
}

// The lists after "Exit status:": "  N      meaning" starts a status, a line
// indented further goes on with its meaning, a line ending in ':' starts
// another list; any other line ends them.
std::vector<ListedStatuses> ListedExitStatuses(const std::string& help) {
  std::vector<ListedStatuses> lists;
  bool listing = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Exit status:") {
      listing = true;
      lists.push_back({"", {}});
    } else if (!listing) {
      continue;
    } else if (line.rfind("   ", 0) == 0 && !lists.back().statuses.empty()) {
      lists.back().statuses.back() += " " + line.substr(line.find_first_not_of(' '));
    } else if (line.rfind("  ", 0) == 0) {
      // The meaning starts at the first non-space after the code, so "  -6     the log= FILE
      // cannot be written" becomes "-6 the log= FILE cannot be written".
      const size_t meaning = line.find_first_not_of(' ', line.find(' ', 2));
      lists.back().statuses.push_back(line.substr(2, line.find(' ', 2) - 2) + " " +
                                      line.substr(meaning));
    } else if (!line.empty() && line.back() == ':') {
      lists.push_back({line, {}});
    } else {
      // Any other line, an empty one included, ends every list, so text after the statuses is
      // never parsed as a status.
      break;
    }
  }
  return lists;
}

// N is taken from the array, so each table is turned whole, in its own order, into the "N meaning"
// form that ListedExitStatuses builds from the help.
template <size_t N>
ListedStatuses FromTable(const std::string& heading, const ExitStatusRow (&rows)[N]) {
  ListedStatuses list{heading, {}};
  for (const ExitStatusRow& row : rows)
    list.statuses.push_back(std::to_string(row.status) + " " + row.meaning);
  return list;
}

TEST(Help, EachProgramListsTheExitStatusesOfItsTableInOrderOnEachSystem) {
  const struct {
    ProgramId program;
    std::vector<ListedStatuses> lists;
  } cases[] = {
      {ProgramId::kGet,
       {FromTable("", kGetExitStatuses), FromTable("With --report:", kReportExitStatuses)}},
      {ProgramId::kSet,
       {FromTable("", kSetExitStatuses), FromTable("With tempoff=:", kTempoffExitStatuses)}},
      {ProgramId::kParam, {FromTable("", kParamExitStatuses)}},
      {ProgramId::kDump, {FromTable("", kDumpExitStatuses)}},
  };
  for (SystemKind system : {SystemKind::kLinux, SystemKind::kWindows}) {
    const FakeSystemKindScope scope(system);
    for (const auto& program : cases) {
      // The first line of the help is its usage line, which names the program, so a failure shows
      // which program it came from.
      SCOPED_TRACE(Lines(HelpText(program.program))[0]);
      EXPECT_EQ(ListedExitStatuses(HelpText(program.program)), program.lists);
    }
  }
}

TEST(Help, TheProgramsThatLogShowAWeekOfTheRateLogInTheSystemsNames) {
  for (SystemKind system : {SystemKind::kLinux, SystemKind::kWindows}) {
    const FakeSystemKindScope scope(system);
    const bool windows = system == SystemKind::kWindows;
    for (const ProgramCase& program : kPrograms) {
      SCOPED_TRACE(windows ? program.windowsName : program.linuxName);
      const std::string help = HelpText(program.id);
      // Only the dump program takes no log=, so its help must not hold the rate-log example at
      // all.
      const bool logs = program.id != ProgramId::kDump;
      EXPECT_EQ(help.find("\nA week's use of the rate log:\n") != std::string::npos, logs);
      if (!logs) continue;
      // Each logging program's help shows both the get and the set command, each written with the
      // current system's program name.
      for (const char* use : {windows ? "ORV2GET.exe log=watch.csv" : "orv2get log=watch.csv",
                              windows ? "ORV2SET.exe log=watch.csv" : "orv2set log=watch.csv"})
        EXPECT_NE(help.find(std::string("\n  ") + use + "\n"), std::string::npos) << use;
    }
  }
}

TEST(Help, VersionNamesTheProgramTheSuiteTheVersionAndTheBuildDate) {
  const FakeSystemKindScope scope(SystemKind::kLinux);
  // Expected form: "orv2param (ORV2 watch tools) " then the version, then "\nBuilt " and the build
  // date, then ".\n".
  EXPECT_EQ(VersionText(ProgramId::kParam), std::string("orv2param (ORV2 watch tools) ") +
                                                ORV_VERSION + "\nBuilt " + BuildDate() + ".\n");
}

TEST(Help, AnAnswerGoesToStandardOutputAlone) {
  for (ProgramRequest request : {ProgramRequest::kHelp, ProgramRequest::kVersion}) {
    // Resetting the fake for each request keeps out and err down to this one answer.
    FakeOsReset();
    // Answering a help or version request counts as success and returns 0.
    EXPECT_EQ(AnswerProgramRequest(ProgramId::kGet, request), 0);
    EXPECT_EQ(FakeOs().out, request == ProgramRequest::kHelp ? HelpText(ProgramId::kGet)
                                                             : VersionText(ProgramId::kGet));
    // Nothing at all may go to standard error with the answer.
    EXPECT_EQ(FakeOs().err, "");
  }
}

}  // namespace
