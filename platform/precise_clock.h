// The finest UTC time the system keeps, for timestamps that go on the wire
// (the NTP client's): a file time, 100 ns units since 1601 like
// OsGetSystemTimeAsFileTime (platform/os.h). Windows gives it with
// GetSystemTimePreciseAsFileTime from Windows 8 on (platform/win32/os.cpp falls
// back to GetSystemTimeAsFileTime before); Linux with clock_gettime
// (platform/posix/clock.cpp); the test double reads fake_os's virtual clock.
//
// Beside it, a steady clock for waits and spacing: the system's time can be
// stepped at any moment (by a time service or the user), which would end a
// wait early or skip a spacing measured on it.
#pragma once

#include <cstdint>

uint64_t OsGetPreciseSystemTimeAsFileTime();
// The smallest step OsGetPreciseSystemTimeAsFileTime moves by, in 100 ns units
// (at least 1): two stamps within one step read the same. Measured on Windows
// by watching the clock move (15.6 ms where the precise clock is missing, a
// bounded spin of a few ticks); the resolution the kernel gives on Linux.
uint64_t OsPreciseClockStepUnits();
// 100 ns units from an unspecified start; never steps, never goes back.
uint64_t OsSteadyClockUnits();
