/*
 * Sorts a program's arguments into known ones, mistyped value names and plain unknown ones. Names
 * ending in '=' are matched as case-insensitive prefixes, and the other names only as exact flags.
 * CheckToolArguments runs each argument through MistypedNameOf, which itself starts from
 * IsUnknownArgument, and only collects the plain unknown ones when none is mistyped.
 */
#include "tools/unknown_arguments.h"

#include "platform/portable/output.h"
#include "platform/portable/program_args.h"
#include "platform/portable/text.h"

namespace {

// An empty name also counts as a flag.
bool IsFlag(const std::string& name) { return name.empty() || name.back() != '='; }

bool SameLetter(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

bool SameTail(const std::string& a, size_t fromA, const std::string& b, size_t fromB) {
  if (a.size() - fromA != b.size() - fromB) return false;
  for (; fromA < a.size(); ++fromA, ++fromB)
    if (!SameLetter(a[fromA], b[fromB])) return false;
  return true;
}

// At most one insertion, deletion, substitution or swap of two neighbours
// turns `a` into `b`, letter case aside.
bool WithinOneEdit(const std::string& a, const std::string& b) {
  const size_t shorter = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  while (i < shorter && SameLetter(a[i], b[i])) ++i;
  if (a.size() == b.size()) {
    // Either the strings match throughout, or one substitution at i leaves equal tails.
    if (i == a.size() || SameTail(a, i + 1, b, i + 1)) return true;
    // A swap of two neighbours: "prot=" against "port=" stops at i = 1, and 'r','o' crossed with
    // 'o','r' leave the tails "t=" equal.
    return i + 1 < a.size() && SameLetter(a[i], b[i + 1]) && SameLetter(a[i + 1], b[i]) &&
           SameTail(a, i + 2, b, i + 2);
  }
  // One letter deleted from `a`: "logg=" against "log=" stops at i = 3, and a's tail from 4
  // matches b's from 3.
  if (a.size() == b.size() + 1) return SameTail(a, i + 1, b, i);
  if (b.size() == a.size() + 1) return SameTail(a, i, b, i + 1);
  // Lengths two or more apart need more than one edit.
  return false;
}

}  // namespace

bool IsUnknownArgument(ProgramId program, const char* argument) {
  // Help and version requests count as known.
  if (argument == nullptr || *argument == '\0' || IsProgramRequest(argument)) return false;
  // A value name may begin the argument in any letter case, so "LOG=x" is known.
  for (const std::string& name : ArgumentValueNames(program)) {
    if (IsFlag(name) ? name == argument
                     : AfterPrefixIgnoringCase(argument, name.c_str()) != nullptr)
      return false;
  }
  return true;
}

std::string MistypedNameOf(ProgramId program, const char* argument) {
  if (!IsUnknownArgument(program, argument)) return std::string();
  const std::string text = argument;
  // E.g. "lgo=x" against "log=" tries prefixes of 3 to 5 letters; "lgo=" is one swap away. A bare
  // "log" is a deletion.
  for (const std::string& name : ArgumentValueNames(program)) {
    if (IsFlag(name)) continue;
    // The beginning that one edit could have made of the name: one letter
    // shorter, as long, or one longer.
    for (size_t length = name.size() - 1; length <= name.size() + 1; ++length)
      if (length <= text.size() && WithinOneEdit(text.substr(0, length), name)) return name;
  }
  return std::string();
}

std::string KnownArgumentNames(ProgramId program) {
  std::string names;
  for (const std::string& name : ArgumentValueNames(program)) names += name + ", ";
  return names + ProgramRequestNames();
}

bool CheckToolArguments(ProgramId program, const std::vector<std::string>& given) {
  bool refused = false;
  std::string unknown;
  for (const std::string& argument : given) {
    const std::string mistyped = MistypedNameOf(program, argument.c_str());
    if (!mistyped.empty()) {
      refused = true;
      PrintFailure("Argument \"%s\" refused: it looks like a mistyped %s (known: %s).\n",
                   argument.c_str(), mistyped.c_str(), KnownArgumentNames(program).c_str());
    } else if (IsUnknownArgument(program, argument.c_str())) {
      unknown += (unknown.empty() ? "\"" : ", \"") + argument + "\"";
    }
  }
  // Refusal waits until every argument is checked, so each mistyped one gets its message; unknown
  // ones are only noted when none was refused.
  if (refused) return false;
  if (!unknown.empty())
    PrintNote("Arguments not known, ignored: %s (known: %s).\n", unknown.c_str(),
              KnownArgumentNames(program).c_str());
  return true;
}
