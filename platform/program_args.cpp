#include "platform/program_args.h"

#include <cstddef>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text after `name` when `argument` begins with it (ASCII letters in
// either case), else nullptr.
const char* ValueAfter(const char* argument, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (LowerAscii(argument[i]) != name[i]) return nullptr;
  }
  return argument + i;
}

}  // namespace

ProgramArgs ParseProgramArgs(int argc, char** argv) {
  ProgramArgs args;
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const char* port = ValueAfter(argv[i], "port=");
    if (port && *port) args.port = port;
    const char* log = ValueAfter(argv[i], "log=");
    if (log && *log) args.log = log;
  }
  return args;
}
