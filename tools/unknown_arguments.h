// Arguments a program does not know: none of the value names its help lists
// begins them (in any letter case) and they are no help or version request.
// The setter refuses them before it sends anything (a mistyped option would
// otherwise set the watch without what it asked for); the other programs, whose
// writes each wait for the user's yes, name them after the run.
#pragma once

#include <string>
#include <vector>

#include "tools/help.h"

// Whether `program` does not know `argument`; an empty argument (a script's
// empty variable) is known as nothing to do.
bool IsUnknownArgument(ProgramId program, const char* argument);

// What `program` knows, for a message: "port=, log=, ..., -h, --help,
// --version, -V" (and "/?" on Windows).
std::string KnownArgumentNames(ProgramId program);

// After a run: one line on standard error naming the arguments of argv[1..]
// that `program` did not know; nothing when it knew them all.
void NoteUnknownArguments(ProgramId program, int argc, char** argv);
