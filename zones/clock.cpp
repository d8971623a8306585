#include "zones/clock.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "link/rux.h"
#include "link/sync.h"
#include "platform/os.h"
#include "platform/output.h"
#include "sync/requests.h"

TimeSampleTable SampleTable;

namespace {

constexpr int32_t kSubSecondFold = 0x8000;
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kHalfHourMs = 1800000;

// Stores one reply as the record at SampleTable.count.
void StoreSample(const uint8_t* reply, int32_t subSecondPos, uint64_t sent, uint64_t received) {
  TimeSample& sample = SampleTable.records[SampleTable.count];
  sample.sendTime = sent;
  sample.receiveTime = received;
  sample.flags = reply[kTimeReplyStatusPos] & 0x7F;
  sample.minute = reply[kTimeReplyMinutePos];
  sample.second = reply[kTimeReplySecondPos];
  sample.subSecond = ReadU16(reply, subSecondPos);
  sample.irq_err = reply[kTimeReplyIrqErrPos];
  sample.diffMs = 0;
  sample.counted = false;
  ++SampleTable.count;
}

// Watch minus PC in ms for one sample, against the PC's local time at the
// midpoint of the exchange, folded into -30 min < d <= +30 min. False when
// the watch's minute and second cannot form a time.
bool SampleDifference(const TimeSample& sample, int64_t* diffMs) {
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

bool TakeTimeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus) {
  SampleTable.count = 0;
  if (n > kSampleTableCapacity) n = kSampleTableCapacity;
  if (subSecondPos < 0 || subSecondPos > kSyncPacketSize - 2) return false;
  uint8_t request[kSyncPacketSize];
  uint8_t reply[kSyncPacketSize];
  int32_t repeats = 0;
  while (SampleTable.count < n) {
    BuildSimpleRequest(kRequestGetTime, request);
    memset(reply, 0, sizeof reply);

    // The two time stamps bracket the send, the poll and the read alone.
    const uint64_t sent = OsGetSystemTimeAsFileTime();
    RUX_SYNC_SendPacket(request);
    if (!PollForReply(bufferStatus, kSamplePolls, kSamplePollIntervalMs)) return false;
    const bool replyRead = RUX_SYNC_ReadBuffer(reply);
    const uint64_t received = OsGetSystemTimeAsFileTime();

    if (!replyRead) return false;  // never keep a reply that did not arrive
    if (reply[kTimeReplyStatusPos] == kTimeReplyNotASample) {
      if (++repeats > kMaxNoSampleRepeats) return false;
      continue;
    }
    repeats = 0;
    StoreSample(reply, subSecondPos, sent, received);
    PrintCue(".");
  }
  return true;
}

ClockStatistics ComputeClockStatistics() {
  ClockStatistics stats{};
  const int32_t count = SampleTable.count;
  if (count < 3) {
    PrintRefusal("Too few time samples for statistics (%d stored)\n", count < 0 ? 0 : count);
    return stats;
  }

  int64_t sum = 0;
  int64_t roundTrips = 0;     // of the samples used
  int64_t allRoundTrips = 0;  // of every stored sample from the third on
  int32_t first = -1;
  for (int32_t i = 2; i < count; ++i) {
    TimeSample& sample = SampleTable.records[i];
    const int64_t roundTrip = FileTimeDiff(sample.receiveTime, sample.sendTime);
    allRoundTrips += roundTrip;
    sample.counted = SampleDifference(sample, &sample.diffMs);
    if (!sample.counted) {
      PrintRefusal("Sample %02d left out: watch time %u:%u is not a valid minute and second\n", i,
                   sample.minute, sample.second);
      continue;
    }
    PrintResult("diff %02d = %" PRId64 "\n", i, sample.diffMs);
    sum += sample.diffMs;
    roundTrips += roundTrip;
    if (first < 0) first = i;
    ++stats.used;
  }
  // Without a usable sample the delay is still the link's: the setter's first
  // set needs nothing else.
  stats.averageDelayMs = stats.used > 0
                             ? roundTrips / stats.used / kFileTimeUnitsPerMillisecond
                             : allRoundTrips / (count - 2) / kFileTimeUnitsPerMillisecond;
  if (stats.used == 0) {
    PrintRefusal("No usable time samples for statistics\n");
    return stats;
  }

  stats.averageMs = sum / stats.used;
  int64_t squares = 0;
  for (int32_t i = 2; i < count; ++i) {
    const TimeSample& sample = SampleTable.records[i];
    if (!sample.counted) continue;
    const int64_t deviation = sample.diffMs - stats.averageMs;
    squares += deviation * deviation;
  }

  OsSystemTime utc{};
  OsFileTimeToSystemTime(SampleTable.records[first].sendTime, &utc);
  PrintResult("UTC time = %d-%d-%d %02d:%02d:%02d\n", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
              utc.wMinute, utc.wSecond);

  stats.stdDevMs = std::sqrt(static_cast<double>(squares / stats.used));
  stats.ok = true;
  return stats;
}
