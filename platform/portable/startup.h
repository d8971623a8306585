// Program start-up, the portable steps every program takes (each system's own
// answers are in platform/posix/startup.cpp and platform/win32/os.cpp): no
// closed standard stream, the finest timer period, the handlers that turn a
// signal into a stop request, and whether standard output is redirected; and
// the program's end, by the signal that stopped it.
#pragma once

#include <cstdint>

extern uint32_t TimerPeriodMs;  // 1, or the timer device's minimum when larger
extern bool OutputRedirected;   // standard output is valid and not a character device

// First in main, before anything opens a descriptor: a closed standard
// stream gets the null device (OsFillClosedStandardStreams), and a closed
// standard output counts as redirected: a stream of unknown type.
void InitStandardStreams();

void InitProcess();

// The program's exit status, or when a signal stopped the run, no return:
// the process ends by that signal (see OsEndByStopSignal).
int FinishProcess(int status);
