#include "zones/clock.h"

#include <cmath>

#include "platform/os.h"

namespace {

constexpr int32_t kSubSecondFold = 0x8000;
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kHalfHourMs = 1800000;

// Watch minus PC in ms for one sample, against the PC's local time at the
// midpoint of the exchange, folded into -30 min < d <= +30 min. False when
// the watch's minute and second cannot form a time.
bool DifferenceMs(const TimeSample& sample, int64_t* diffMs) {
  if (sample.minute >= 60 || sample.second >= 60) return false;
  uint64_t midpoint = sample.sendTime;
  FileTimeAdd(midpoint, FileTimeDiff(sample.receiveTime, sample.sendTime) / 2);

  OsSystemTime local;
  if (!OsFileTimeToLocalSystemTime(midpoint, &local)) return false;
  uint64_t pcLocal;  // the local reading, whole milliseconds
  if (!OsSystemTimeToFileTime(&local, &pcLocal)) return false;
  const int64_t belowMs = static_cast<int64_t>(midpoint % kFileTimeUnitsPerMillisecond);

  int32_t subSecond = sample.subSecond;
  if (subSecond >= kSubSecondFold) subSecond -= kSubSecondFold;
  local.wMinute = sample.minute;
  local.wSecond = sample.second;
  local.wMilliseconds = static_cast<uint16_t>(SubSecondToMs(subSecond));
  uint64_t watchLocal;
  if (!OsSystemTimeToFileTime(&local, &watchLocal)) return false;

  int64_t d = (FileTimeDiff(watchLocal, pcLocal) - belowMs) / kFileTimeUnitsPerMillisecond;
  if (d > kHalfHourMs) d -= kHourMs;
  if (d <= -kHalfHourMs) d += kHourMs;
  *diffMs = d;
  return true;
}

}  // namespace

int64_t FileTimeDiff(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b); }

uint64_t FileTimeAdd(uint64_t& t, int64_t amount) {
  uint64_t before = t;
  t += static_cast<uint64_t>(amount);
  return before;
}

int32_t SubSecondToMs(int32_t subSecond) { return subSecond * 1000 / 32768; }

int32_t MsToSubSecond(int32_t ms) {
  // 64-bit so that an unclamped value cannot overflow; equal to the 32-bit
  // result for every value the callers pass (0..999).
  return static_cast<int32_t>(static_cast<int64_t>(ms) * 32768 / 1000);
}

ClockEstimate EstimateClock(const TimeSampleTable& table) {
  ClockEstimate estimate{};
  estimate.stored = table.count;
  const int32_t count = table.count < kSampleTableCapacity ? table.count : kSampleTableCapacity;
  ClockStatistics& stats = estimate.figures;

  int32_t minimum = count > 0 ? table.records[0].irq_err : 0;
  int32_t maximum = 0;
  for (int32_t i = 2; i < count; ++i) {
    const int32_t value = table.records[i].irq_err;
    if (value > maximum) maximum = value;
    if (value < minimum) minimum = value;
  }
  estimate.irqErrMin = minimum;
  estimate.irqErrMax = maximum;
  if (count < 3) return estimate;

  int64_t sum = 0;
  int64_t roundTrips = 0;     // of the samples used
  int64_t allRoundTrips = 0;  // of every stored sample from the third on
  int32_t first = -1;
  for (int32_t i = 2; i < count; ++i) {
    const TimeSample& sample = table.records[i];
    const int64_t roundTrip = FileTimeDiff(sample.receiveTime, sample.sendTime);
    allRoundTrips += roundTrip;
    SampleDifference& difference = estimate.samples[i];
    difference.minute = sample.minute;
    difference.second = sample.second;
    difference.usable = DifferenceMs(sample, &difference.diffMs);
    if (!difference.usable) continue;
    sum += difference.diffMs;
    roundTrips += roundTrip;
    if (first < 0) first = i;
    ++stats.used;
  }
  // Without a usable sample the delay is still the link's: the setter's first
  // set needs nothing else.
  stats.averageDelayMs = stats.used > 0
                             ? roundTrips / stats.used / kFileTimeUnitsPerMillisecond
                             : allRoundTrips / (count - 2) / kFileTimeUnitsPerMillisecond;
  if (stats.used == 0) return estimate;

  stats.averageMs = sum / stats.used;
  int64_t squares = 0;
  for (int32_t i = 2; i < count; ++i) {
    const SampleDifference& difference = estimate.samples[i];
    if (!difference.usable) continue;
    const int64_t deviation = difference.diffMs - stats.averageMs;
    squares += deviation * deviation;
  }
  estimate.firstUsedSendTime = table.records[first].sendTime;
  stats.stdDevMs = std::sqrt(static_cast<double>(squares / stats.used));
  stats.ok = true;
  return estimate;
}
