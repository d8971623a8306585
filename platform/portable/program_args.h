// The arguments every program accepts, in any position and any letter case:
//   port=PATH   the access point's serial device; discovery is skipped
//   log=FILE    the watch's rate log: readings (ORV2GET) and the marks where
//               the clock or a parameter of its rate was set (ORV2SET,
//               ORV2PARAM) are appended to FILE (see docs/rate.md)
//   ntp=HOST[:PORT]  an NTP server to measure the PC's clock against (ORV2GET,
//               ORV2SET); the value is checked by the tools that take it
//   ini=FILE    the HEQ parameter file (ORV2PARAM) instead of its search
//   --report    the rate log's report instead of a reading (ORV2GET)
//   --help, -h  (and /? on Windows) the program's help instead of a run
//   --version, -V  the program's version instead of a run
// Arguments named here are taken from the whole command line; the setter
// reads its own options from the same line. What a program makes of an
// argument it does not know is its own choice (tools/unknown_arguments.h).
#pragma once

#include <string>
#include <vector>

// What the command line asks for: a run, or an answer that starts none.
enum class ProgramRequest { kRun, kHelp, kVersion };

struct ProgramArgs {
  std::string port;  // empty: find the access point by discovery
  std::string log;   // empty: no rate log
  std::string ntp;   // empty: no NTP server, the PC's clock is taken as true
  std::string ini;   // empty: the HEQ parameter file is looked for
  bool report = false;
  ProgramRequest request = ProgramRequest::kRun;
  // Every argument after the program's name, as given: each program tells
  // which it does not know (tools/unknown_arguments.h).
  std::vector<std::string> given;
};

// For each name, the last one with a value wins; "port=", "log=", "ntp=" or
// "ini=" with nothing after it names nothing (as without it). Of help and
// version requests (spelt exactly), the first one on the line counts;
// "--report" is spelt exactly too.
ProgramArgs ParseProgramArgs(int argc, char** argv);

// Whether `argument` is a help or version request, spelt exactly as above.
bool IsProgramRequest(const char* argument);

// The requests as a message lists them: "-h, --help, --version, -V", and
// ", /?" on Windows.
const char* ProgramRequestNames();
