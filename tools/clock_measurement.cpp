/*
 * Takes n time samples, then judges the whole table and retakes only its strays until none remain;
 * every judgement's strays add to one total, and once it passes n the pass is kNoSeries. With
 * n=22, strays of 10, 8 and then 5 reach 23.
 */
#include "tools/clock_measurement.h"

#include "sync/time_samples.h"
#include "zones/clock.h"

ClockPass MeasureWatchClock(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus) {
  if (!TakeTimeSamples(n, subSecondPos, bufferStatus)) return ClockPass::kLinkFailed;
  int32_t retaken = 0;
  for (;;) {
    const SeriesJudgement judgement = JudgeSeries(TimeSamples());
    if (judgement.strayCount == 0) return ClockPass::kComplete;
    retaken += judgement.strayCount;
    if (retaken > n) return ClockPass::kNoSeries;
    if (!RetakeTimeSamples(judgement.strays, judgement.strayCount, subSecondPos, bufferStatus))
      return ClockPass::kLinkFailed;
  }
}
