// From the four timestamps of an exchange to the clock offset and the round
// trip, and the choice among the replies of a run.
//
// t1 our request left, t2 the server received it, t3 the server sent its
// reply, t4 the reply arrived: theta = ((t2 - t1) + (t3 - t4)) / 2 (the
// server's clock minus ours), delta = (t4 - t1) - (t3 - t2).
#pragma once

#include <cstddef>
#include <vector>

#include "ntp/ntp_timestamp.h"

struct NtpSample {
  double offsetMs = 0;  // theta
  double delayMs = 0;   // delta
  double boundMs = 0;   // delta / 2 + root delay / 2 + root dispersion: the root distance
};

NtpSample NtpSampleFromStamps(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4,
                              double rootDelayMs, double rootDispersionMs);
// The index of the sample with the smallest delay (the first of equals); the
// samples must not be empty.
size_t NtpBestSample(const std::vector<NtpSample>& samples);
