#include "ntp/ntp_filter.h"

NtpSample NtpSampleFromStamps(NtpTimestamp t1, NtpTimestamp t2, NtpTimestamp t3, NtpTimestamp t4,
                              double rootDelayMs, double rootDispersionMs) {
  // Each difference on its own, as signed 64-bit fixed point: exact across an era's end.
  const double outbound = NtpDifferenceMs(t2, t1);
  const double inbound = NtpDifferenceMs(t3, t4);
  NtpSample sample;
  sample.offsetMs = (outbound + inbound) / 2;
  sample.delayMs = NtpDifferenceMs(t4, t1) - NtpDifferenceMs(t3, t2);
  // A server that claims to have held the request longer than the round trip
  // took gives a negative delay; it adds nothing to the bound.
  const double halfDelay = sample.delayMs > 0 ? sample.delayMs / 2 : 0;
  sample.boundMs = halfDelay + rootDelayMs / 2 + rootDispersionMs;
  return sample;
}

size_t NtpBestSample(const std::vector<NtpSample>& samples) {
  size_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].delayMs < samples[best].delayMs) best = i;
  }
  return best;
}
