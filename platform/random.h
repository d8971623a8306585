// Unpredictable bits from the system's generator, for values a peer must not
// be able to guess (the NTP request's transmit timestamp): getrandom on Linux
// (platform/posix/random.cpp), RtlGenRandom on Windows (platform/win32/random.cpp).
#pragma once

#include <cstdint>

uint64_t OsRandom64();
