// Sync transport: 19-byte packets to and from the watch through the access
// point (commands 0x30 to 0x33), and the retrying request-and-reply exchange.
// (The sync/ folder above it holds what the packets say: the requests, the
// time sampling pass and the tool run frame.)
#pragma once

#include <cstdint>

#include "link/rux.h"

constexpr int kSyncPacketSize = 19;

// The buffer status that says a reply from the watch is waiting to be read.
constexpr uint16_t kBufferReplyWaiting = 1;

// Visible to the tools, not exported. After a stop request it sends nothing
// and returns false: a stopped run asks the watch nothing new.
bool RUX_SYNC_SendPacket(const uint8_t* packet);
// Whether the last RUX_SYNC_SendPacket handed its frame to the port: false
// when a stop request (or a closed port) held it back. A tool reports a write
// as sent, and marks it in the rate log, only when it went out.
bool SyncLastPacketWritten();
// RUX_SYNC_SendPacket, also after a stop request: for the request that ends
// sync mode, which a stopped run's clean-up sends.
bool SyncSendCleanUpPacket(const uint8_t* packet);

// When a reply reached the access point, on the PC's clock (file times): after
// `notWaiting`, the middle of the last exchange that found no reply, and by
// `waiting`, the middle of the status query that found it. The middle of an
// exchange is halfway between the clock readings just before and just after
// it. The caller sets `notWaiting` to the middle of its send; each successful
// query that finds nothing moves it on.
// `queryMissed` is set when a query's reply went missing (short, late or out
// of step): the window then spans that query's wait, and a status read after
// it may be its late reply, one poll behind. It is also set when a query's
// reply came but took longer than kSlowQueryMs: its middle may then lie half
// that far from the moment the access point answered.
struct ReplyWindow {
  uint64_t notWaiting;
  uint64_t waiting;
  bool queryMissed = false;
};

// A status query slower than this blurs the window (an exchange takes about
// 2 ms, 40 ms at most on a heavily loaded machine: docs/benchmarks.md).
constexpr uint32_t kSlowQueryMs = 20;

// Halfway from `before` to `after`, two readings of the PC's clock.
uint64_t ClockMiddle(uint64_t before, uint64_t after);

// Up to `polls` times: sleeps `intervalMs` (alertable), then asks the buffer
// status into `bufferStatus`; stops at the first query that succeeds with
// kBufferReplyWaiting. Returns whether one did: a failed query does not end the
// polling, and a status from a failed query never counts. `lastQueryOk`, when
// given, receives the success flag of the last query made (false when none was).
// `window`, when given, is narrowed by each query as ReplyWindow describes (the
// clock is read around every query only then).
// A stop request (platform/portable/stop.h) ends the polling at once with
// false, also when it came during the query that found a reply waiting.
bool PollForReply(uint16_t& bufferStatus, int32_t polls, uint32_t intervalMs,
                  bool* lastQueryOk = nullptr, ReplyWindow* window = nullptr);

// What the polling learnt since the last ForgetWatchReplies: whether the
// access point answered a buffer-status query at all, and whether one found a
// reply waiting (the watch answered at least once). A run whose queries were
// answered and never found a reply had a watch that was not in sync mode.
bool BufferStatusAnswered();
bool WatchReplySeen();
void ForgetWatchReplies();

// The polling of one SyncExchange attempt, and the longest an exchange with
// `retries` further attempts waits for the watch (the polling's sleeps).
constexpr int32_t kSyncExchangePolls = 150;
constexpr uint32_t kSyncExchangePollIntervalMs = 10;
constexpr uint32_t SyncExchangeWaitMs(int32_t retries) {
  return static_cast<uint32_t>(retries + 1) * kSyncExchangePolls * kSyncExchangePollIntervalMs;
}

// Sends `request`, polls the buffer status up to 150 times at 10 ms, reads the
// reply into `reply` and checks its byte 18 against `expectedTag` (0: any);
// `retries` further attempts. Returns the success flag of the last access
// point operation; callers count the exchange done only when it returns true
// and `bufferStatus` is kBufferReplyWaiting.
// A stop request ends it with false and no further attempt.
bool SyncExchange(uint16_t& bufferStatus, const uint8_t* request, uint8_t* reply, int32_t retries,
                  uint8_t expectedTag);
