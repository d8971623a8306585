// The system clock's state as a test scripts it: unknown unless set.
#pragma once

#include "platform/clock_state.h"

SystemClockState& FakeClockState();
void FakeClockStateReset();
