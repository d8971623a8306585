// Clock arithmetic (not the system clock, which platform/os.h reads): file
// times, and the statistics of the watch's difference from the PC over a time
// sample table (sync/time_samples.h), shared by the accuracy reader and the
// setter.
//
// File times are UTC, unsigned 64-bit counts of 100 ns since 1601. The watch
// runs on the PC's local time, so each sample is compared with the PC's local
// time at the midpoint of its exchange, and the difference is folded into the
// hour around it (-30 min < d <= +30 min): only the watch's minutes, seconds
// and sub-second count take part, its hour never does.
#pragma once

#include <cstdint>

#include "platform/os.h"
#include "sync/time_samples.h"

constexpr int64_t kFileTimeUnitsPerMillisecond = 10000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// a - b in 100 ns units.
int64_t FileTimeDiff(uint64_t a, uint64_t b);
// Adds `amount` to `t` in place; returns the value `t` had before.
uint64_t FileTimeAdd(uint64_t& t, int64_t amount);

// Figures stay in 100 ns units from the time stamps and the watch's
// sub-second count to the statistics; a number is rounded to the nearest
// millisecond only where it is printed, half-way cases away from zero (so a
// difference and its negation print as negations of each other).
int64_t UnitsToNearestMs(int64_t units);
// a / b (b > 0) to the nearest whole number, half-way cases away from zero.
int64_t DivideToNearest(int64_t a, int64_t b);

// Watch sub-second count (0..0x7FFF after folding) to 100 ns units within the
// second (0..9999695), to the nearest unit.
int64_t SubSecondToUnits(int32_t subSecond);
// 100 ns units within the second (0..9999999) to the sub-second count,
// truncated: whole milliseconds give (ms * 32768) / 1000 exactly.
int32_t UnitsToSubSecond(int64_t units);

struct ClockStatistics {
  bool ok;                    // false: fewer than 3 stored samples, or none usable
  int64_t averageUnits;       // mean difference, watch minus PC, 100 ns units
  int64_t averageDelayUnits;  // mean round trip (receive - send) of the same samples; when
                              // none is usable, of all stored from the third on (set
                              // whenever 3 or more samples were stored, also with ok = false)
  double stdDevMs;            // population standard deviation of the differences
  int64_t averageMs;          // the mean difference to the nearest ms, as printed
  int64_t averageDelayMs;     // the mean round trip to the nearest ms, as printed
  int32_t used;               // samples that entered the figures
};

// What one sample (index 2 and up) says.
struct SampleDifference {
  bool usable;        // the watch's minute and second form a time
  int64_t diffUnits;  // watch minus PC, 100 ns units; 0 when not usable
  uint8_t minute;     // the watch's, as stored
  uint8_t second;
};

// The statistics over a sample table and what went into them.
struct ClockEstimate {
  int32_t stored;  // samples in the table
  // Samples 2 to stored - 1 (the first two never count); entries below 2 stay
  // empty. Filled only when at least 3 samples were stored.
  SampleDifference samples[kSampleTableCapacity];
  uint64_t firstUsedSendTime;  // send time of the first usable sample (0: none)
  int32_t irqErrMin;           // sample 0's irq_err widened by samples 2 and up
  int32_t irqErrMax;           // 0 widened by samples 2 and up
  ClockStatistics figures;
};

// Over samples 2 to count - 1 of `table`: each usable sample's difference, and
// their average, standard deviation and average delay. A sample whose minute
// or second is 60 or more is not usable. With fewer than 3 stored samples, or
// no usable one, figures.ok is false. Prints nothing and touches no device.
ClockEstimate EstimateClock(const TimeSampleTable& table);

// ---- A pass's samples as one series

// Samples of one clock taken a few milliseconds apart differ from the PC's
// clock by the same amount within the path's jitter. A sample further than
// this from its series' median is no sample of this clock: a reply names no
// request, and one that came late (to an earlier sample, a block read or a
// write) is taken for the request whose exchange it landed in. The bound is
// a multiple of the largest spread measured in clean runs (docs/benchmarks.md).
constexpr int64_t kSeriesSpreadMs = 50;

struct SeriesJudgement {
  int32_t strayCount;                    // samples that do not belong to the series
  int32_t strays[kSampleTableCapacity];  // their indexes in the table, ascending
};

// Judges every stored sample of `table` (the first two as well): the series
// is the largest group of usable samples within kSeriesSpreadMs of one of
// them, its centre their median; a sample whose minute and second form no
// time, or that lies further than kSeriesSpreadMs from the centre, strays.
// With fewer than 3 samples nothing strays. Prints nothing and touches no device.
SeriesJudgement JudgeSeries(const TimeSampleTable& table);
