// The arguments every program takes: port=, log= and the help and version
// requests anywhere on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_system_kind.h"
#include "platform/portable/program_args.h"

namespace {

ProgramArgs Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  return ParseProgramArgs(static_cast<int>(words.size()), argv.data());
}

TEST(ProgramArgs, PortInAnyPositionAndLetterCase) {
  const struct {
    std::vector<std::string> words;
    const char* port;
  } cases[] = {
      {{"orv2get"}, ""},
      {{"orv2get", "port=/dev/ttyACM0"}, "/dev/ttyACM0"},
      {{"ORV2SET.exe", "tz=3", "PORT=COM7", "dst=1"}, "COM7"},
      {{"orv2set", "Port=\\\\.\\COM12", "tempoff=-5"}, "\\\\.\\COM12"},
      // Paths keep their letter case and every character after "=".
      {{"orv2dump", "port=/dev/serial/by-id/usb-Maker_AP=1-if00"},
       "/dev/serial/by-id/usb-Maker_AP=1-if00"},
      // The last one with a value wins; an empty one names nothing.
      {{"orv2get", "port=/dev/ttyACM0", "port=/dev/ttyACM1"}, "/dev/ttyACM1"},
      {{"orv2get", "port=/dev/ttyACM0", "port="}, "/dev/ttyACM0"},
      {{"orv2get", "port="}, ""},
      // Not the option: other words, the program name itself, a near miss.
      {{"port=/dev/ttyS0"}, ""},
      {{"orv2get", "ports=/dev/ttyS0", "port", "xport=/dev/x", "port:/dev/y"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    EXPECT_EQ(Parse(c.words).port, c.port);
  }
}

TEST(ProgramArgs, NtpServerInAnyPositionAndLetterCase) {
  const struct {
    std::vector<std::string> words;
    const char* ntp;
  } cases[] = {
      {{"orv2get"}, ""},
      {{"orv2get", "ntp=pool.ntp.org"}, "pool.ntp.org"},
      {{"ORV2SET.exe", "tz=3", "NTP=[::1]:123", "dst=1"}, "[::1]:123"},
      {{"orv2get", "log=w.csv", "Ntp=127.0.0.1:1123", "port=/dev/ttyACM0"}, "127.0.0.1:1123"},
      // The last one with a value wins; an empty one names nothing.
      {{"orv2get", "ntp=a.example", "ntp=b.example"}, "b.example"},
      {{"orv2get", "ntp=a.example", "ntp="}, "a.example"},
      {{"orv2get", "ntp="}, ""},
      {{"ntp=pool.ntp.org"}, ""},
      {{"orv2get", "ntps=x", "ntp", "xntp=y", "ntp:z"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    EXPECT_EQ(Parse(c.words).ntp, c.ntp);
  }
}

TEST(ProgramArgs, LogInAnyPositionAndLetterCase) {
  const struct {
    std::vector<std::string> words;
    const char* log;
  } cases[] = {
      {{"orv2get"}, ""},
      {{"orv2get", "log=watch.csv"}, "watch.csv"},
      {{"ORV2SET.exe", "tz=3", "LOG=C:\\Logs\\Watch.CSV", "dst=1"}, "C:\\Logs\\Watch.CSV"},
      {{"orv2set", "tempoff=-5", "Log=a b=c.csv"}, "a b=c.csv"},
      // The last one with a value wins; an empty one names nothing.
      {{"orv2get", "log=one.csv", "log=two.csv"}, "two.csv"},
      {{"orv2get", "log=one.csv", "log="}, "one.csv"},
      {{"orv2get", "log="}, ""},
      // Not the option: the program name itself, near misses.
      {{"log=x.csv"}, ""},
      {{"orv2get", "logs=x.csv", "log", "xlog=y.csv", "log:z.csv", "login=w.csv"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    EXPECT_EQ(Parse(c.words).log, c.log);
  }
}

TEST(ProgramArgs, PortAndLogTogetherEachKeepTheirOwn) {
  const ProgramArgs args = Parse({"orv2get", "log=port=x.csv", "PORT=/dev/ttyACM0", "log=w.csv"});
  EXPECT_EQ(args.port, "/dev/ttyACM0");
  EXPECT_EQ(args.log, "w.csv");
  EXPECT_EQ(Parse({"orv2get", "port=log=a"}).log, "");
}

TEST(ProgramArgs, NoArgumentVector) {
  EXPECT_EQ(ParseProgramArgs(0, nullptr).log, "");
  EXPECT_EQ(ParseProgramArgs(0, nullptr).port, "");
  char name[] = "orv2get";
  char* argv[] = {name, nullptr, nullptr};
  EXPECT_EQ(ParseProgramArgs(2, argv).port, "");  // a null word is skipped
}

TEST(ProgramArgs, HelpAndVersionAnywhereStartNoRun) {
  const struct {
    SystemKind system;
    std::vector<std::string> words;
    ProgramRequest request;
  } cases[] = {
      {SystemKind::kLinux, {"orv2set"}, ProgramRequest::kRun},
      {SystemKind::kLinux, {"orv2set", "--help"}, ProgramRequest::kHelp},
      {SystemKind::kLinux, {"orv2set", "tz=3", "-h", "port=/dev/ttyACM0"}, ProgramRequest::kHelp},
      {SystemKind::kLinux, {"orv2get", "log=w.csv", "--version"}, ProgramRequest::kVersion},
      {SystemKind::kLinux, {"orv2dump", "-V"}, ProgramRequest::kVersion},
      {SystemKind::kWindows, {"ORV2PARAM.exe", "port=COM3", "-V"}, ProgramRequest::kVersion},
      // The first request on the line counts.
      {SystemKind::kLinux, {"orv2get", "--version", "--help"}, ProgramRequest::kVersion},
      {SystemKind::kLinux, {"orv2get", "-h", "--version"}, ProgramRequest::kHelp},
      // "/?" asks on Windows only; elsewhere it is a word like any other.
      {SystemKind::kWindows, {"ORV2SET.exe", "/?"}, ProgramRequest::kHelp},
      {SystemKind::kLinux, {"orv2set", "/?"}, ProgramRequest::kRun},
      {SystemKind::kWindows, {"ORV2SET.exe", "--help"}, ProgramRequest::kHelp},
      // Spelt exactly: near misses and the program name itself start a run.
      {SystemKind::kWindows,
       {"--help", "--HELP", "-H", "-help", "--helpme", "help", "/h", "-v", "--Version", "tz=-h"},
       ProgramRequest::kRun},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& w : c.words) trace += w + " ";
    SCOPED_TRACE(trace);
    const FakeSystemKindScope system(c.system);
    const ProgramArgs args = Parse(c.words);
    EXPECT_EQ(args.request, c.request);
  }
}

TEST(ProgramArgs, AHelpRequestKeepsTheOtherArguments) {
  const ProgramArgs args = Parse({"orv2get", "port=/dev/ttyACM1", "--help", "log=w.csv"});
  EXPECT_EQ(args.request, ProgramRequest::kHelp);
  EXPECT_EQ(args.port, "/dev/ttyACM1");
  EXPECT_EQ(args.log, "w.csv");
}

TEST(ProgramArgs, TheIniFileTheReportAndEveryArgumentAsGiven) {
  const ProgramArgs args = Parse({"orv2param", "INI=C:\\Cal\\W.ini", "", "--report", "x=1"});
  EXPECT_EQ(args.ini, "C:\\Cal\\W.ini");
  EXPECT_TRUE(args.report);
  EXPECT_EQ(args.given, (std::vector<std::string>{"INI=C:\\Cal\\W.ini", "", "--report", "x=1"}));
  // The report's flag is spelt exactly; an empty ini= names nothing.
  const ProgramArgs other = Parse({"orv2get", "--Report", "ini=", "report"});
  EXPECT_FALSE(other.report);
  EXPECT_EQ(other.ini, "");
}

}  // namespace
