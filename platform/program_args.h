// The arguments every program accepts, in any position and any letter case:
//   port=PATH   the access point's serial device; discovery is skipped
//   log=FILE    the watch's rate log: readings (ORV2GET) and the marks where
//               the clock or a parameter of its rate was set (ORV2SET,
//               ORV2PARAM) are appended to FILE (see docs/rate.md)
// Arguments named here are taken from the whole command line; the setter
// reads its own options from the same line, and anything else is ignored.
#pragma once

#include <string>

struct ProgramArgs {
  std::string port;  // empty: find the access point by discovery
  std::string log;   // empty: no rate log
};

// For each name, the last one with a value wins; "port=" or "log=" with
// nothing after it names nothing (as without it).
ProgramArgs ParseProgramArgs(int argc, char** argv);
