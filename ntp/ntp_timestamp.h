// NTP timestamps: 64-bit fixed point, seconds since 1900-01-01 00:00 UTC in
// the high 32 bits and the fraction of a second in the low 32. The seconds
// wrap every 2^32 s (the first era ends on 2036-02-07 06:28:16 UTC); the
// difference of two stamps less than 68 years apart is still exact when taken
// as a signed 64-bit number, so arithmetic never needs to know the era.
#pragma once

#include <cstdint>

typedef uint64_t NtpTimestamp;

// A UTC file time (100 ns units since 1601) as an NTP timestamp of its era.
NtpTimestamp NtpFromFileTime(uint64_t fileTime);
// later - earlier in milliseconds, negative when later is in fact earlier.
double NtpDifferenceMs(NtpTimestamp later, NtpTimestamp earlier);
// The short format of root delay and root dispersion (16.16 seconds) in milliseconds.
double NtpShortToMs(uint32_t value);
