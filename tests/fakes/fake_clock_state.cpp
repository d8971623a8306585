/*
 * Keeps one scripted SystemClockState; ReadSystemClockState returns a copy, and the reset restores
 * the defaults.
 */
#include "fakes/fake_clock_state.h"

namespace {

SystemClockState g_state;

}  // namespace

SystemClockState& FakeClockState() { return g_state; }

void FakeClockStateReset() { g_state = SystemClockState(); }

SystemClockState ReadSystemClockState() { return g_state; }
