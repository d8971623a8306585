// The arguments every program accepts, in any position and any letter case:
//   port=PATH   the access point's serial device; discovery is skipped
// Arguments named here are taken from the whole command line; the setter
// reads its own options from the same line, and anything else is ignored.
#pragma once

#include <string>

struct ProgramArgs {
  std::string port;  // empty: find the access point by discovery
};

// The last "port=" with a value wins; "port=" with nothing after it names no
// device (discovery runs, as without it).
ProgramArgs ParseProgramArgs(int argc, char** argv);
