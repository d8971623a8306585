// The temperature offset routine of ORV2SET ("tempoff="): reads the watch's
// temperature offset, writes the new one, and reads it back.
#pragma once

#include <cstdint>

#include "platform/portable/program_args.h"
#include "sync/exit_status.h"

// Runs its own connection to the watch to write `newOffset` (the "tempoff="
// value); returns one of its kTempoff results (sync/exit_status.h), or
// kResultInterrupted. With log=FILE in `args`, a write
// that went out is marked in the rate log.
int32_t RunTempoffRoutine(int32_t newOffset, const ProgramArgs& args = ProgramArgs());
