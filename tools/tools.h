// The four tools; each returns its program's exit status (sync/exit_status.h).
// `args` are the arguments every program takes (port=, log=, ...); the setter
// also reads its own options from the command line.
#pragma once

#include "platform/portable/program_args.h"

int RunAccuracyReader(const ProgramArgs& args = ProgramArgs());    // ORV2GET
int RunRateReport(const ProgramArgs& args);                        // ORV2GET --report
int RunMemoryDump(const ProgramArgs& args = ProgramArgs());        // ORV2DUMP
int RunHeqParameterTool(const ProgramArgs& args = ProgramArgs());  // ORV2PARAM
int RunTimeSetter(int argc, char** argv,
                  const ProgramArgs& args = ProgramArgs());  // ORV2SET
