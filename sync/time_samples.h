// The time sampling pass (request 0x02) and the sample table it fills, read
// by the clock statistics (zones/clock.h).
#pragma once

#include <cstdint>

constexpr int32_t kSampleTableCapacity = 22;

// A time reply whose byte 1 is 0x55 carries no sample: the request is sent
// again for the same sample, but at most this many times in a row. A healthy
// watch answers 0x55 only while a sample is briefly unavailable, a handful of
// times at most; a watch that keeps answering it ends the pass as failed.
constexpr int32_t kMaxNoSampleRepeats = 100;

// How the pass polls for each reply (PollForReply, link/sync.h).
constexpr int32_t kSamplePolls = 1500;
constexpr uint32_t kSamplePollIntervalMs = 1;

struct TimeSample {
  uint64_t sendTime;     // PC clock just before the request was sent
  uint64_t receiveTime;  // PC clock when the reply is taken to have reached the
                         // access point: halfway through its ReplyWindow
  uint8_t minute;        // reply byte 2
  uint8_t second;        // reply byte 3
  uint8_t irq_err;       // reply byte 18
  uint8_t flags;         // low seven bits of reply byte 1; kept, not used
  uint16_t subSecond;    // 1/32768 s, from bytes 8-9 or 14-15 (little-endian)
};

struct TimeSampleTable {
  TimeSample records[kSampleTableCapacity];
  int32_t count;  // records stored by the last pass
};

// One time sampling pass of `n` stored samples (n <= 22) into the table,
// starting at count 0, with the sub-second count at reply bytes subSecondPos
// and subSecondPos + 1 (8, or 14 on the extended firmware). Writes "." to
// standard error per stored sample. `bufferStatus` is left at the last buffer
// status read. The timing priority (platform/os.h) is held for the pass
// alone, since the stamps are what it measures.
// Before each request, replies already waiting (late answers to earlier
// requests) are dropped. Returns true when all n samples were stored. It
// returns false, storing nothing more, when a poll found no reply waiting (a
// stop request ends the polling so), when reading a reply that was reported
// waiting failed (bufferStatus then still reads kBufferReplyWaiting), or when
// the watch answered 0x55 more than kMaxNoSampleRepeats times for one sample.
// A sample whose send went unacknowledged, or during whose polling a query's
// reply went missing (ReplyWindow::queryMissed), is taken again like a 0x55
// reply, within the same bound: its stamps could be off by a read's wait.
// Callers treat false as a failed link.
bool TakeTimeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus);

// The table as the last pass left it (empty before the first).
const TimeSampleTable& TimeSamples();

// Empties the table (process start; tests).
void ClearTimeSamples();
