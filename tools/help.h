// What each program says about itself: its help (--help, -h, and /? on
// Windows) and its version (--version, -V). The one place these texts live; the
// manual pages are made from them.
#pragma once

#include <string>
#include <vector>

#include "platform/portable/program_args.h"

enum class ProgramId { kGet, kSet, kParam, kDump };

// The program's name as this system names it: "orv2get", or "ORV2GET.exe" on Windows.
std::string ProgramName(ProgramId program);

// The help or the version text of `program` as this system names it.
std::string HelpText(ProgramId program);
std::string VersionText(ProgramId program);

// The names of the values `program` reads, as its help lists them and in that
// order: "port=" for "port=PATH".
std::vector<std::string> ArgumentValueNames(ProgramId program);

// Prints the text the request asks for on standard output, opening nothing;
// returns the exit status, kRequestAnswered.
int AnswerProgramRequest(ProgramId program, ProgramRequest request);
