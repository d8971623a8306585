// The arguments every program takes: port= and log= anywhere on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_args.h"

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
      {{"orv2dump", "port=/dev/serial/by-id/usb-Maker_AP=1-if00"}, "/dev/serial/by-id/usb-Maker_AP=1-if00"},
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

}  // namespace
