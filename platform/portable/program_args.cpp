/*
 * Turns the command line into a ProgramArgs. Each argument after the program's name is tried
 * against the four name prefixes (any letter case), against "--report" exactly, and against the
 * help and version spellings, and is kept as given either way. RequestOf is shared with
 * IsProgramRequest, and its "/?" counts only on Windows, which ProgramRequestNames' list matches.
 */
#include "platform/portable/program_args.h"

#include <cstddef>
#include <cstring>

#include "platform/system_kind.h"
#include "platform/portable/text.h"

namespace {

ProgramRequest RequestOf(const char* argument) {
  if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) return ProgramRequest::kHelp;
  // On Linux "/?" could name a file; on Windows it is the usual way to ask.
  if (strcmp(argument, "/?") == 0 && RunningSystem() == SystemKind::kWindows)
    return ProgramRequest::kHelp;
  if (strcmp(argument, "--version") == 0 || strcmp(argument, "-V") == 0)
    return ProgramRequest::kVersion;
  return ProgramRequest::kRun;
}

}  // namespace

ProgramArgs ParseProgramArgs(int argc, char** argv) {
  ProgramArgs args;
  // A null argv gives the defaults: a run, no names, nothing given.
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const char* port = AfterPrefixIgnoringCase(argv[i], "port=");
    // An empty value leaves an earlier one standing: "port=a port=" keeps "a".
    if (port && *port) args.port = port;
    const char* log = AfterPrefixIgnoringCase(argv[i], "log=");
    if (log && *log) args.log = log;
    const char* ntp = AfterPrefixIgnoringCase(argv[i], "ntp=");
    if (ntp && *ntp) args.ntp = ntp;
    const char* ini = AfterPrefixIgnoringCase(argv[i], "ini=");
    if (ini && *ini) args.ini = ini;
    if (strcmp(argv[i], "--report") == 0) args.report = true;
    args.given.push_back(argv[i]);
    // Looked at only while still kRun, so the first request wins: "-V --help" gives kVersion.
    if (args.request == ProgramRequest::kRun) args.request = RequestOf(argv[i]);
  }
  return args;
}

bool IsProgramRequest(const char* argument) {
  return argument != nullptr && RequestOf(argument) != ProgramRequest::kRun;
}

const char* ProgramRequestNames() {
  return RunningSystem() == SystemKind::kWindows ? "-h, --help, --version, -V, /?"
                                                 : "-h, --help, --version, -V";
}
