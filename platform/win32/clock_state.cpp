#include "platform/clock_state.h"

// The Windows time service keeps its state to itself here: unknown.
SystemClockState ReadSystemClockState() { return SystemClockState(); }
