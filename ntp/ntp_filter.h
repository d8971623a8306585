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
  double delayMs = 0;   // |delta|, at least the two clocks' precision
  // The root distance: delay / 2 + root delay / 2 + root dispersion + the two
  // clocks' precision. The true offset lies within theta +- bound.
  double boundMs = 0;
};

// The rate a clock may drift at, as NTP assumes of any clock (15 ppm): a
// figure used a while after its reply is good to its bound plus this much of
// the time since.
constexpr double kNtpClockDriftPerMs = 15e-6;

// precisionMs: the server's declared precision plus the step of our clock; a
// stamp is good only to within it, so neither the delay nor the bound can be
// smaller.
NtpSample NtpSampleFromStamps(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4,
                              double rootDelayMs, double rootDispersionMs, double precisionMs);
// The index of the sample with the smallest delay (the first of equals); the
// samples must not be empty.
size_t NtpBestSample(const std::vector<NtpSample>& samples);
// A bound grown by the drift of the time since its reply (ageMs).
double NtpBoundAfter(double boundMs, double ageMs);
