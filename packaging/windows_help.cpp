// Prints the help a Windows program prints for --help (ORV2GET.exe ...), from
// the same texts (tools/help.cpp), on the build machine: scripts/package.sh
// makes the lists of the zip's README.txt from it, as the man pages are made
// from the native programs' --help, so the two cannot drift apart.
// Usage: orv2windowshelp ORV2GET.exe|ORV2SET.exe|ORV2PARAM.exe|ORV2DUMP.exe
#include <cstdio>
#include <cstring>

#include "platform/system_kind.h"
#include "tools/help.h"

// The help speaks of the system it runs on; this program speaks of Windows.
// Defined here, the POSIX side's answer is not linked.
SystemKind RunningSystem() { return SystemKind::kWindows; }

int main(int argc, char** argv) {
  const struct {
    const char* name;
    ProgramId id;
  } programs[] = {{"ORV2GET.exe", ProgramId::kGet},
                  {"ORV2SET.exe", ProgramId::kSet},
                  {"ORV2PARAM.exe", ProgramId::kParam},
                  {"ORV2DUMP.exe", ProgramId::kDump}};
  for (const auto& program : programs) {
    if (argc == 2 && std::strcmp(argv[1], program.name) == 0) {
      std::fputs(HelpText(program.id).c_str(), stdout);
      return 0;
    }
  }
  std::fprintf(stderr,
               "usage: orv2windowshelp ORV2GET.exe|ORV2SET.exe|ORV2PARAM.exe|ORV2DUMP.exe\n");
  return 2;
}
