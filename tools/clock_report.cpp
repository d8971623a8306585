/*
 * Prints one line for each stored sample from 2 up and the UTC send time of the first usable
 * sample. It returns the estimate's figures unchanged on every path, so the caller's result never
 * depends on what was printed.
 */
#include "tools/clock_report.h"

#include <cinttypes>

#include "platform/os.h"
#include "platform/portable/output.h"

ClockStatistics PrintClockEstimate(const ClockEstimate& estimate) {
  const int32_t count = estimate.stored;
  // With 0, 1 or 2 samples, nothing is left once samples 0 and 1 are skipped. A negative count
  // prints as 0.
  if (count < 3) {
    PrintRefusal("Too few time samples for statistics (%d stored)\n", count < 0 ? 0 : count);
    return estimate.figures;
  }
  // The capacity bound stops a count above the table's size from reading past it.
  for (int32_t i = 2; i < count && i < kSampleTableCapacity; ++i) {
    const SampleDifference& sample = estimate.samples[i];
    if (sample.usable) {
      PrintResult("diff %02d = %" PRId64 "\n", i, UnitsToNearestMs(sample.diffUnits));
    } else {
      PrintRefusal("Sample %02d left out: watch time %u:%u is not a valid minute and second\n", i,
                   sample.minute, sample.second);
    }
  }
  if (estimate.figures.used == 0) {
    PrintRefusal("No usable time samples for statistics\n");
    return estimate.figures;
  }
  OsSystemTime utc{};
  OsFileTimeToSystemTime(estimate.firstUsedSendTime, &utc);
  PrintResult("UTC time = %d-%d-%d %02d:%02d:%02d\n", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
              utc.wMinute, utc.wSecond);
  return estimate.figures;
}
