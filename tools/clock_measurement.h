// The watch's clock measured by the accuracy reader and the setter: one time
// sampling pass whose samples agree as a series.
#pragma once

#include <cstdint>

enum class ClockPass {
  kComplete,    // n samples, all of one series
  kLinkFailed,  // the pass ended early: the watch or the access point stopped answering
  kNoSeries,    // the samples kept straying from each other past the retakes allowed
};

// A time sampling pass of `n` samples (TakeTimeSamples, sync/time_samples.h),
// then the samples that stray from the series (JudgeSeries, zones/clock.h)
// retaken until none does: at most n retakes in all, past which the pass is
// kNoSeries. The table then holds the samples the statistics are made of.
ClockPass MeasureWatchClock(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus);
