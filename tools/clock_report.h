// The clock statistics as the accuracy reader and the setter print them.
#pragma once

#include "zones/clock.h"

// Prints, for samples 2 and up, "diff %02d = %I64d\n" per usable sample (its
// difference to the nearest millisecond) to standard output and a note per
// sample left out to standard error, in sample order, then the "UTC time" line
// (the first usable sample's send time). With fewer than 3 stored samples, or
// no usable one, it says so on standard error instead of the figures. Returns
// the estimate's figures for the caller to print in its own format.
ClockStatistics PrintClockEstimate(const ClockEstimate& estimate);
