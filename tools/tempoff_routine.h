// The temperature offset routine of ORV2SET ("tempoff="): reads the watch's
// temperature offset, writes the new one, and reads it back.
#pragma once

#include <cstdint>

#include "platform/portable/program_args.h"

// Results of RunTempoffRoutine.
constexpr int32_t kTempoffDone = 0;
constexpr int32_t kTempoffCommunicationError = -1;  // "Communication error!\n"
constexpr int32_t kTempoffNoAccessPoint = -3;       // not found, not opened, link not started
constexpr int32_t kTempoffNotTaken = -4;            // read-back failed, or holds another value
constexpr int32_t kTempoffNotWritten = -5;          // a read before the write failed
constexpr int32_t kTempoffRedirectRefused = -100;   // standard output redirected

// Runs its own connection to the watch to write `newOffset` (the "tempoff="
// value); returns one of the results above. With log=FILE in `args`, a write
// that went out is marked in the rate log.
int32_t RunTempoffRoutine(int32_t newOffset, const ProgramArgs& args = ProgramArgs());
