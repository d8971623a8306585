// Program start-up: the finest timer period, time-critical priority, and
// whether standard output is redirected.
#pragma once

#include <cstdint>

extern uint32_t TimerPeriodMs;   // 1, or the timer device's minimum when larger
extern bool OutputRedirected;    // standard output is valid and not a character device

void InitProcess();
