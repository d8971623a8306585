#include "sync/time_samples.h"

#include <cstring>

#include "link/rux.h"
#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "platform/portable/stop.h"
#include "sync/frame.h"
#include "sync/requests.h"

namespace {

// The one process-wide table; each pass refills it from index 0.
TimeSampleTable g_table;
// Replies lost in the pass so far (kMaxLostReplies), its retakes included.
int32_t g_lostInPass = 0;

// Stores one reply as the record at g_table.count.
void StoreSample(const uint8_t* reply, int32_t subSecondPos, uint64_t sent, uint64_t received) {
  TimeSample& sample = g_table.records[g_table.count];
  sample.sendTime = sent;
  sample.receiveTime = received;
  sample.flags = reply[kTimeReplyStatusPos] & 0x7F;
  sample.minute = reply[kTimeReplyMinutePos];
  sample.second = reply[kTimeReplySecondPos];
  sample.subSecond = ReadU16(reply, subSecondPos);
  sample.irq_err = reply[kTimeReplyIrqErrPos];
  ++g_table.count;
}

// Stores samples from the table's count on until it holds n.
bool TakeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus) {
  if (n > kSampleTableCapacity) n = kSampleTableCapacity;
  if (subSecondPos < 0 || subSecondPos > kSyncPacketSize - 2) return false;
  uint8_t request[kSyncPacketSize];
  uint8_t reply[kSyncPacketSize];
  int32_t repeats = 0;
  while (g_table.count < n) {
    BuildSimpleRequest(kRequestGetTime, request);
    memset(reply, 0, sizeof reply);
    // A time reply carries nothing that names its request: a reply that came
    // after its own request stopped waiting (a late answer to a write, or to
    // an earlier sample) is dropped here, so it spoils at most one sample
    // instead of shifting every one after it.
    DiscardWaitingReplies();

    // The send stamp is read just before the request goes out; the receive
    // stamp is where the reply is known to have reached the access point:
    // halfway through the window the polls narrow it to (see
    // docs/benchmarks.md for the measurements behind the choice).
    const uint64_t sent = OsGetSystemTimeAsFileTime();
    const bool sendTaken = RUX_SYNC_SendPacket(request);
    const uint64_t sendDone = OsGetSystemTimeAsFileTime();
    ReplyWindow window{ClockMiddle(sent, sendDone), 0};
    // A slow send blurs the send stamp as a slow query blurs the window.
    window.queryMissed = sendDone - sent > uint64_t{kSlowQueryMs} * 10000;
    bool accessPointAnswered = false;
    if (!PollForReply(bufferStatus, kSamplePolls, kSamplePollIntervalMs, &accessPointAnswered,
                      &window)) {
      // A reply that never came while the access point kept answering: lost
      // on the radio, or late enough to land in a later exchange, where the
      // series shows it up. An access point that stopped answering ends it.
      if (StopRequested() || !accessPointAnswered || ++g_lostInPass > kMaxLostReplies) return false;
      continue;
    }
    const uint64_t received = ClockMiddle(window.notWaiting, window.waiting);
    // A read that failed took the reply with it (or it comes late, into a
    // later exchange): the sample is asked again, never kept.
    const bool replyRead = RUX_SYNC_ReadBuffer(reply);
    if (StopRequested()) return false;
    if (!replyRead) {
      if (++g_lostInPass > kMaxLostReplies) return false;
      continue;
    }
    // A send or a query whose reply went missing held the exchange up by a
    // read's wait: the stamps could be off by half of it, so the sample is
    // taken again (as a "no sample" reply is).
    if (!sendTaken || window.queryMissed || reply[kTimeReplyStatusPos] == kTimeReplyNotASample) {
      if (++repeats > kMaxNoSampleRepeats) return false;
      continue;
    }
    repeats = 0;
    StoreSample(reply, subSecondPos, sent, received);
    PrintCue(".");
  }
  return true;
}

// Holds the timing priority around the samples: the stamps are what the pass
// measures. Given back before the results are printed or logged.
bool TakeSamplesTimed(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus) {
  OsSetTimingPriority(true);
  const bool complete = TakeSamples(n, subSecondPos, bufferStatus);
  OsSetTimingPriority(false);
  return complete;
}

}  // namespace

bool TakeTimeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus) {
  g_table.count = 0;
  g_lostInPass = 0;
  return TakeSamplesTimed(n, subSecondPos, bufferStatus);
}

bool RetakeTimeSamples(const int32_t* indexes, int32_t count, int32_t subSecondPos,
                       uint16_t& bufferStatus) {
  const int32_t n = g_table.count;
  int32_t kept = 0;
  int32_t next = 0;  // the next index to drop
  for (int32_t i = 0; i < n; ++i) {
    if (next < count && indexes[next] == i) {
      ++next;
      continue;
    }
    g_table.records[kept++] = g_table.records[i];
  }
  g_table.count = kept;
  return TakeSamplesTimed(n, subSecondPos, bufferStatus);
}

const TimeSampleTable& TimeSamples() { return g_table; }

void ClearTimeSamples() { g_table = TimeSampleTable{}; }
