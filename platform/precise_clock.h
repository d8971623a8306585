// The finest UTC time the system keeps, for timestamps that go on the wire
// (the NTP client's): a file time, 100 ns units since 1601 like
// OsGetSystemTimeAsFileTime (platform/os.h). Windows gives it with
// GetSystemTimePreciseAsFileTime from Windows 8 on (platform/win32/os.cpp falls
// back to GetSystemTimeAsFileTime before); Linux with clock_gettime
// (platform/posix/clock.cpp); the test double reads fake_os's virtual clock.
#pragma once

#include <cstdint>

uint64_t OsGetPreciseSystemTimeAsFileTime();
