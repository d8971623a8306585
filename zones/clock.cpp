#include "zones/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/os.h"

namespace {

constexpr int32_t kSubSecondFold = 0x8000;
constexpr int64_t kSubSecondsPerSecond = 32768;
constexpr int64_t kHourUnits = 3600 * kFileTimeUnitsPerSecond;
constexpr int64_t kHalfHourUnits = kHourUnits / 2;

// `units` folded into the hour around 0: -30 min < result <= +30 min.
int64_t FoldIntoHour(int64_t units) {
  units %= kHourUnits;
  if (units > kHalfHourUnits) units -= kHourUnits;
  if (units <= -kHalfHourUnits) units += kHourUnits;
  return units;
}

// Watch minus PC in 100 ns units for one sample, against the PC's local time
// at the midpoint of the exchange, folded into -30 min < d <= +30 min. False
// when the watch's minute and second cannot form a time.
bool DifferenceUnits(const TimeSample& sample, int64_t* diffUnits) {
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
  local.wMilliseconds = 0;
  uint64_t watchSecond;
  if (!OsSystemTimeToFileTime(&local, &watchSecond)) return false;

  *diffUnits =
      FoldIntoHour(FileTimeDiff(watchSecond, pcLocal) + SubSecondToUnits(subSecond) - belowMs);
  return true;
}

}  // namespace

int64_t FileTimeDiff(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b); }

uint64_t FileTimeAdd(uint64_t& t, int64_t amount) {
  uint64_t before = t;
  t += static_cast<uint64_t>(amount);
  return before;
}

int64_t DivideToNearest(int64_t a, int64_t b) {
  const int64_t quotient = a / b;
  const int64_t remainder = a % b;  // carries a's sign
  if (2 * remainder >= b) return quotient + 1;
  if (2 * remainder <= -b) return quotient - 1;
  return quotient;
}

int64_t UnitsToNearestMs(int64_t units) {
  return DivideToNearest(units, kFileTimeUnitsPerMillisecond);
}

int64_t SubSecondToUnits(int32_t subSecond) {
  return DivideToNearest(static_cast<int64_t>(subSecond) * kFileTimeUnitsPerSecond,
                         kSubSecondsPerSecond);
}

int32_t UnitsToSubSecond(int64_t units) {
  return static_cast<int32_t>(units * kSubSecondsPerSecond / kFileTimeUnitsPerSecond);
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
    difference.usable = DifferenceUnits(sample, &difference.diffUnits);
    if (!difference.usable) continue;
    sum += difference.diffUnits;
    roundTrips += roundTrip;
    if (first < 0) first = i;
    ++stats.used;
  }
  // Without a usable sample the delay is still the link's: the setter's first
  // set needs nothing else. Each figure is rounded once, from its exact sum.
  const int64_t delaySum = stats.used > 0 ? roundTrips : allRoundTrips;
  const int64_t delayCount = stats.used > 0 ? stats.used : count - 2;
  stats.averageDelayUnits = DivideToNearest(delaySum, delayCount);
  stats.averageDelayMs = DivideToNearest(delaySum, delayCount * kFileTimeUnitsPerMillisecond);
  if (stats.used == 0) return estimate;

  stats.averageUnits = DivideToNearest(sum, stats.used);
  stats.averageMs = DivideToNearest(sum, stats.used * kFileTimeUnitsPerMillisecond);
  // In double: a deviation of up to an hour in 100 ns units squares past 64 bits.
  const double mean = static_cast<double>(sum) / stats.used;
  double squares = 0;
  for (int32_t i = 2; i < count; ++i) {
    const SampleDifference& difference = estimate.samples[i];
    if (!difference.usable) continue;
    const double deviation = static_cast<double>(difference.diffUnits) - mean;
    squares += deviation * deviation;
  }
  estimate.firstUsedSendTime = table.records[first].sendTime;
  stats.stdDevMs = std::sqrt(squares / stats.used) / kFileTimeUnitsPerMillisecond;
  stats.ok = true;
  return estimate;
}

SeriesJudgement JudgeSeries(const TimeSampleTable& table) {
  SeriesJudgement judgement{};
  const int32_t count = table.count < kSampleTableCapacity ? table.count : kSampleTableCapacity;
  if (count < 3) return judgement;
  const int64_t spread = kSeriesSpreadMs * kFileTimeUnitsPerMillisecond;
  int64_t offsets[kSampleTableCapacity];
  bool usable[kSampleTableCapacity];
  for (int32_t i = 0; i < count; ++i) usable[i] = DifferenceUnits(table.records[i], &offsets[i]);

  // The largest group: the samples within the spread of one of them. Offsets
  // are compared within the hour, so a watch near half an hour off stays one group.
  int32_t best = -1;
  int32_t bestSize = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!usable[i]) continue;
    int32_t size = 0;
    for (int32_t j = 0; j < count; ++j)
      if (usable[j] && std::llabs(FoldIntoHour(offsets[j] - offsets[i])) <= spread) ++size;
    if (size > bestSize) {
      best = i;
      bestSize = size;
    }
  }
  int64_t centre = 0;
  if (best >= 0) {
    int64_t members[kSampleTableCapacity];
    int32_t size = 0;
    for (int32_t j = 0; j < count; ++j) {
      const int64_t apart = FoldIntoHour(offsets[j] - offsets[best]);
      if (usable[j] && std::llabs(apart) <= spread) members[size++] = apart;
    }
    std::sort(members, members + size);
    centre = offsets[best] + (members[(size - 1) / 2] + members[size / 2]) / 2;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (best >= 0 && usable[i] && std::llabs(FoldIntoHour(offsets[i] - centre)) <= spread) continue;
    judgement.strays[judgement.strayCount++] = i;
  }
  return judgement;
}
