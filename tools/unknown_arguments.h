// Arguments a program does not know: none of the value names its help lists
// begins them (in any letter case), they are none of its flags (spelt
// exactly) and no help or version request. The setter refuses them before it
// sends anything (a mistyped option would otherwise set the watch without
// what it asked for). The other programs refuse, before they open anything,
// one that looks like a mistyped name of their own (a typo must not cost a
// reading or a log entry), and name the others before the run.
#pragma once

#include <string>
#include <vector>

#include "tools/help.h"

// Whether `program` does not know `argument`; an empty argument (a script's
// empty variable) is known as nothing to do.
bool IsUnknownArgument(ProgramId program, const char* argument);

// The NAME= of `program` that `argument` looks like a mistyped form of: one
// whose beginning is one edit (a letter inserted, left out or replaced, or
// two neighbours swapped; letter case aside) from it ("lgo=", "prot=",
// "npt=", "log" without its '='). Empty when none; a known argument is none.
std::string MistypedNameOf(ProgramId program, const char* argument);

// What `program` knows, for a message: "port=, log=, ..., -h, --help,
// --version, -V" (and "/?" on Windows).
std::string KnownArgumentNames(ProgramId program);

// Before the reader's, the parameter tool's or the dump's run: each argument
// that looks like a mistyped name is refused with a failure message and
// false is returned (the tool ends with its status for an argument refused,
// nothing sent); otherwise one line on standard error names the arguments
// the program does not know, which it ignores, and true is returned.
bool CheckToolArguments(ProgramId program, const std::vector<std::string>& given);
