#include "ntp/ntp_filter.h"

#include <cmath>

NtpSample NtpSampleFromStamps(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4,
                              double rootDelayMs, double rootDispersionMs, double precisionMs) {
  // Each difference on its own, as signed 64-bit fixed point: exact across an era's end.
  const double outbound = NtpDifferenceMs(t2, t1);
  const double inbound = NtpDifferenceMs(t3, t4);
  NtpSample sample;
  sample.offsetMs = (outbound + inbound) / 2;
  // Stamps read within one step of a clock can make the hold look a little
  // longer than the round trip; what remains is no shorter than the precision.
  const double delta = NtpDifferenceMs(t4, t1) - NtpDifferenceMs(t3, t2);
  sample.delayMs = std::fmax(std::fabs(delta), precisionMs);
  sample.boundMs = sample.delayMs / 2 + rootDelayMs / 2 + rootDispersionMs + precisionMs;
  return sample;
}

size_t NtpBestSample(const std::vector<NtpSample>& samples) {
  size_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].delayMs < samples[best].delayMs) best = i;
  }
  return best;
}

double NtpBoundAfter(double boundMs, double ageMs) {
  return ageMs > 0 ? boundMs + kNtpClockDriftPerMs * ageMs : boundMs;
}
