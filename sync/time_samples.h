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

// A request whose reply was lost (it never came: lost on the radio, or so late
// that it lands in a later exchange; or reading it failed) is sent again, at
// most this many times in a pass: a watch or an access point that stopped
// answering ends the pass within a few waits.
constexpr int32_t kMaxLostReplies = 2;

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
// requests) are dropped. Returns true when all n samples were stored.
// A request is sent again, storing nothing for it, when its reply says "no
// sample" (0x55), when its send went unacknowledged or a query's reply went
// missing or came slow during its polling (ReplyWindow::queryMissed: its
// stamps could be off by a read's wait); at most kMaxNoSampleRepeats times in
// a row. A request whose reply never came while the access point answered
// the queries, or whose reply's read failed, is sent again at most
// kMaxLostReplies times in the pass. Past either bound, or on a stop request, the pass ends with
// false, storing nothing more (bufferStatus then shows whether a reply was
// waiting). Callers treat false as a failed link.
// A reply names no request: one that arrives late, after its successor's
// discard, is stored as the successor's sample. The pass cannot see that;
// the samples' agreement as a series does (zones/clock.h, JudgeSeries), and
// RetakeTimeSamples replaces the samples that stray.
bool TakeTimeSamples(int32_t n, int32_t subSecondPos, uint16_t& bufferStatus);

// Drops the records at `indexes` (ascending, each below the count) from the
// table, keeping the others in their order, and takes new samples after them
// as TakeTimeSamples does until the count is back where it was. Same result;
// the replies lost count with those of the pass.
bool RetakeTimeSamples(const int32_t* indexes, int32_t count, int32_t subSecondPos,
                       uint16_t& bufferStatus);

// The table as the last pass left it (empty before the first).
const TimeSampleTable& TimeSamples();

// Empties the table (process start; tests).
void ClearTimeSamples();
