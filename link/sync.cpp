// The sync transport: 19-byte packets to and from the watch through the
// access point (commands 0x30 to 0x33) and the retrying exchange.
#include "link/sync.h"

#include <cstring>

#include "link/ap_commands.h"
#include "platform/os.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint8_t kSyncStart = 0x30;
constexpr uint8_t kSyncSendPacket = 0x31;
constexpr uint8_t kSyncGetBufferStatus = 0x32;
constexpr uint8_t kSyncReadBuffer = 0x33;
constexpr int kTagPosition = 18;
constexpr uint64_t kUnitsPerMs = 10000;  // file time counts 100 ns

bool g_bufferStatusAnswered = false;
bool g_watchReplySeen = false;
bool g_lastPacketWritten = false;

bool PortOpenOrStatusFive() {
  if (ApPortOpen) return true;
  ApLastStatus = kApStatusPortClosed;
  return false;
}

}  // namespace

RUX_API bool RUX_SYNC_Start() {
  // No port test: on a closed port the exchange itself fails with status 0.
  ApBuildFrame(kSyncStart, 0, nullptr);
  return ApExchange(0, 0, 0);
}

bool SyncSendCleanUpPacket(const uint8_t* packet) {
  if (!PortOpenOrStatusFive()) return false;
  if (!packet) return false;
  ApBuildFrame(kSyncSendPacket, kSyncPacketSize, packet);
  return ApExchange(kSyncPacketSize, 0, 0);
}

bool RUX_SYNC_SendPacket(const uint8_t* packet) {
  g_lastPacketWritten = false;
  if (StopRequested()) return false;
  g_lastPacketWritten = ApPortOpen && packet;
  return SyncSendCleanUpPacket(packet);
}

bool SyncLastPacketWritten() { return g_lastPacketWritten; }

RUX_API bool RUX_SYNC_GetBufferStatus(uint16_t& status) {
  if (!PortOpenOrStatusFive()) return false;
  ApBuildFrame(kSyncGetBufferStatus, 0, nullptr);
  bool ok = ApExchange(0, 1, 0);
  // Written before the status test: a missing reply leaves 0 here.
  status = g_apReplyBuffer[3];
  return ok;
}

RUX_API bool RUX_SYNC_ReadBuffer(uint8_t* packet) {
  if (!PortOpenOrStatusFive()) return false;
  if (!packet) return false;
  ApBuildFrame(kSyncReadBuffer, 0, nullptr);
  if (!ApExchange(0, kSyncPacketSize, 0)) return false;
  std::memcpy(packet, g_apReplyBuffer + 3, kSyncPacketSize);
  return true;
}

uint64_t ClockMiddle(uint64_t before, uint64_t after) {
  return before + static_cast<uint64_t>(static_cast<int64_t>(after - before) / 2);
}

bool PollForReply(uint16_t& bufferStatus, int32_t polls, uint32_t intervalMs, bool* lastQueryOk,
                  ReplyWindow* window) {
  bool queryOk = false;
  bool waiting = false;
  // A stop ends the polling at once: nothing counts as waiting.
  for (int32_t poll = 0; poll < polls && !waiting && !StopRequested(); ++poll) {
    OsSleepEx(intervalMs, true);
    const uint64_t asked = window ? OsGetSystemTimeAsFileTime() : 0;
    if (StopRequested()) break;  // a stop during the pause: no further query
    queryOk = RUX_SYNC_GetBufferStatus(bufferStatus);
    waiting = queryOk && bufferStatus == kBufferReplyWaiting;
    if (window && queryOk) {
      // A failed query tells nothing about the reply.
      const uint64_t answered = OsGetSystemTimeAsFileTime();
      (waiting ? window->waiting : window->notWaiting) = ClockMiddle(asked, answered);
      if (answered - asked > uint64_t{kSlowQueryMs} * kUnitsPerMs) window->queryMissed = true;
    }
    // A query whose reply went missing (status 0) spent a read's wait and more.
    if (window && !queryOk && ApLastStatus == 0) window->queryMissed = true;
  }
  if (lastQueryOk) *lastQueryOk = queryOk;
  if (queryOk) g_bufferStatusAnswered = true;
  if (waiting) g_watchReplySeen = true;
  // A stop during the last query: the reply is not read.
  return waiting && !StopRequested();
}

bool BufferStatusAnswered() { return g_bufferStatusAnswered; }

bool WatchReplySeen() { return g_watchReplySeen; }

void ForgetWatchReplies() {
  g_bufferStatusAnswered = false;
  g_watchReplySeen = false;
}

bool SyncExchange(uint16_t& bufferStatus, const uint8_t* request, uint8_t* reply, int32_t retries,
                  uint8_t expectedTag) {
  if (!request || !reply) return false;
  for (;;) {
    // The polling decides, not the send's own result.
    RUX_SYNC_SendPacket(request);
    bool lastResult = false;
    if (PollForReply(bufferStatus, kSyncExchangePolls, kSyncExchangePollIntervalMs, &lastResult)) {
      lastResult = RUX_SYNC_ReadBuffer(reply);
      if (lastResult && (expectedTag == 0 || reply[kTagPosition] == expectedTag)) return true;
    }
    // A wrong tag on the last attempt still returns true with the reply kept.
    if (StopRequested()) return false;  // no further attempt, and not done
    if (retries <= 0) return lastResult;
    --retries;
  }
}
