// Clock arithmetic: Windows file times, the time sample table, the time
// sampling pass (request 0x02) and the statistics of the watch's difference
// from the PC, shared by the accuracy reader and the setter.
//
// File times are UTC, unsigned 64-bit counts of 100 ns since 1601. The watch
// runs on the PC's local time, so each sample is compared with the PC's local
// time at the midpoint of its exchange, and the difference is folded into the
// hour around it (-30 min < d <= +30 min): only the watch's minutes, seconds
// and sub-second count take part, its hour never does.
#pragma once

#include <cstdint>

constexpr int32_t kSampleTableCapacity = 22;
constexpr int64_t kFileTimeUnitsPerMillisecond = 10000;

// A time reply whose byte 1 is 0x55 carries no sample: the request is sent
// again for the same sample, but at most this many times in a row. A healthy
// watch answers 0x55 only while a sample is briefly unavailable, a handful of
// times at most; a watch that keeps answering it ends the pass as failed.
constexpr int32_t kMaxNoSampleRepeats = 100;

// The time sampling pass polls for each reply up to 1500 times, 1 ms apart.
constexpr int32_t kSamplePolls = 1500;
constexpr uint32_t kSamplePollIntervalMs = 1;

struct TimeSample {
  uint64_t sendTime;     // PC clock just before the request was sent
  uint64_t receiveTime;  // PC clock just after the reply was read
  uint8_t minute;        // reply byte 2
  uint8_t second;        // reply byte 3
  uint8_t irq_err;       // reply byte 18
  uint8_t flags;         // low seven bits of reply byte 1; kept, not used
  uint16_t subSecond;    // 1/32768 s, from bytes 8-9 or 14-15 (little-endian)
  int64_t diffMs;        // watch minus PC, ms; written by ComputeClockStatistics
  bool counted;          // entered the statistics (false when left out)
};

struct TimeSampleTable {
  TimeSample records[kSampleTableCapacity];
  int32_t count;  // records stored by the last pass
};

// The one process-wide table; each pass refills it from index 0.
extern TimeSampleTable SampleTable;

// a - b in 100 ns units.
int64_t FileTimeDiff(uint64_t a, uint64_t b);
// Adds `amount` to `t` in place; returns the value `t` had before.
uint64_t FileTimeAdd(uint64_t& t, int64_t amount);

// Watch sub-second count (0..0x7FFF after folding) to milliseconds 0..999.
int32_t SubSecondToMs(int32_t subSecond);
// Milliseconds (the caller keeps them within 0..999) to the sub-second count.
int32_t MsToSubSecond(int32_t ms);

// One time sampling pass of `n` stored samples (n <= 22) into SampleTable,
// starting at count 0, with the sub-second count at reply bytes subSecondPos
// and subSecondPos + 1 (8, or 14 on the extended firmware). Writes "." to
// standard error per stored sample. `bufferStatus` is left at the last buffer
// status read.
// Returns true when all n samples were stored. It returns false, storing
// nothing more, when a poll found no reply waiting, when reading a reply that
// was reported waiting failed (bufferStatus then still reads 1), or when the
// watch answered 0x55 more than kMaxNoSampleRepeats times for one sample.
// Callers treat false as a failed link.
bool TakeTimeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus);

struct ClockStatistics {
  bool ok;                 // false: fewer than 3 stored samples, or none usable
  int64_t averageMs;       // watch minus PC, truncated toward zero
  double stdDevMs;         // square root of the integer population variance
  int64_t averageDelayMs;  // mean round trip (receive - send) of the same samples; when none
                           // is usable, of all stored from the third on (set whenever 3 or
                           // more samples were stored, also with ok = false)
  int32_t used;            // samples that entered the figures
};

// Over samples 2 to count - 1 of SampleTable: prints "diff %02d = %I64d\n" per
// usable sample and then the "UTC time" line (the send time of the first
// usable sample, in UTC) to standard output, and returns the figures for the
// caller to print in its own format. A sample whose minute or second is 60 or
// more is left out with a note on standard error. With fewer than 3 stored
// samples, or no usable one, it prints no statistics, says so on standard
// error and returns ok = false.
ClockStatistics ComputeClockStatistics();
