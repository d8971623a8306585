#include "tools/unknown_arguments.h"

#include "platform/portable/output.h"
#include "platform/portable/program_args.h"
#include "platform/portable/text.h"

bool IsUnknownArgument(ProgramId program, const char* argument) {
  if (argument == nullptr || *argument == '\0' || IsProgramRequest(argument)) return false;
  for (const std::string& name : ArgumentValueNames(program))
    if (AfterPrefixIgnoringCase(argument, name.c_str()) != nullptr) return false;
  return true;
}

std::string KnownArgumentNames(ProgramId program) {
  std::string names;
  for (const std::string& name : ArgumentValueNames(program)) names += name + ", ";
  return names + ProgramRequestNames();
}

void NoteUnknownArguments(ProgramId program, int argc, char** argv) {
  if (argv == nullptr) return;
  std::string unknown;
  for (int i = 1; i < argc; ++i) {
    if (!IsUnknownArgument(program, argv[i])) continue;
    unknown += (unknown.empty() ? "\"" : ", \"") + std::string(argv[i]) + "\"";
  }
  if (unknown.empty()) return;
  PrintNote("Arguments not known, ignored: %s (known: %s).\n", unknown.c_str(),
            KnownArgumentNames(program).c_str());
}
