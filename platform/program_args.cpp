/*
 * Scans each argument after the program name for port= and log= in any letter case; a later
 * non-empty value replaces an earlier one.
 */
#include "platform/program_args.h"

#include <cstddef>

#include "platform/text.h"

ProgramArgs ParseProgramArgs(int argc, char** argv) {
  ProgramArgs args;
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) {
    // Null entries are skipped rather than read.
    if (!argv[i]) continue;
    const char* port = AfterPrefixIgnoringCase(argv[i], "port=");
    if (port && *port) args.port = port;
    const char* log = AfterPrefixIgnoringCase(argv[i], "log=");
    if (log && *log) args.log = log;
  }
  return args;
}
