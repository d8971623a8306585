// The bytes from the PC wait in a bounded buffer until they make a whole frame. What is not a
// frame is junk, collected and logged as one line once the parser reaches a frame or runs out of
// bytes; a frame whose bytes stop coming for 100 ms is dropped a byte at a time.
#include "frame_parser.h"

#include <cstring>
#include <string>
#include <vector>

#include "command_table.h"
#include "event_log.h"
#include "protocol.h"
#include "scheduler.h"
#include "text_util.h"

namespace {

constexpr size_t kInputCapacity = 4096;
constexpr int64_t kStallNs = 100 * kNsPerMs;
constexpr size_t kJunkShown = 32;

uint8_t g_input[kInputCapacity];
size_t g_length = 0;
int64_t g_lastByteNs = 0;

std::vector<uint8_t> g_junkShown;
size_t g_junkCount = 0;

void AddJunk(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count && g_junkShown.size() < kJunkShown; ++i)
    g_junkShown.push_back(bytes[i]);
  g_junkCount += count;
}

void DropFront(size_t count, bool asJunk) {
  if (asJunk) AddJunk(g_input, count);
  std::memmove(g_input, g_input + count, g_length - count);
  g_length -= count;
}

// 0: not a frame start here; otherwise the whole frame size (which may not have arrived yet).
size_t FrameSizeAtFront() {
  if (g_length < 1 || g_input[0] != kFrameStart) return 0;
  if (g_length < 2) return kMaxFrameSize;  // undecided until the code arrives: more than is here
  const ApCommand* command = FindApCommand(g_input[1]);
  if (!command) return 0;
  if (g_length < 3) return kMaxFrameSize;
  size_t size = g_input[2];
  if (command->payloadLength == kVariablePayload)
    return (size >= kFrameHeaderSize && size <= kMaxFrameSize) ? size : 0;
  return size == static_cast<size_t>(command->payloadLength + kFrameHeaderSize) ? size : 0;
}

}  // namespace

void ParserReset() {
  g_length = 0;
  g_junkShown.clear();
  g_junkCount = 0;
}

void ParserFeed(const uint8_t* bytes, size_t count, int64_t nowNs) {
  if (count == 0) return;
  g_lastByteNs = nowNs;
  if (count >= kInputCapacity) {
    // Far more than the PC ever sends at once: keep only the newest bytes.
    AddJunk(g_input, g_length);
    AddJunk(bytes, count - kInputCapacity);
    g_length = 0;
    bytes += count - kInputCapacity;
    count = kInputCapacity;
  }
  if (g_length + count > kInputCapacity) DropFront(g_length + count - kInputCapacity, true);
  std::memcpy(g_input + g_length, bytes, count);
  g_length += count;
}

bool ParserNextFrame(ApFrameIn& frame) {
  while (g_length > 0) {
    if (g_input[0] != kFrameStart) {
      size_t skip = 1;
      while (skip < g_length && g_input[skip] != kFrameStart) ++skip;
      DropFront(skip, true);
      continue;
    }
    size_t size = FrameSizeAtFront();
    if (size == 0) {  // 0xFF that starts no sane frame: resynchronise after it
      DropFront(1, true);
      continue;
    }
    if (g_length < size) {  // wait for the rest
      ParserFlushJunk();
      return false;
    }
    ParserFlushJunk();
    std::memcpy(frame.bytes, g_input, size);
    frame.size = size;
    DropFront(size, false);
    return true;
  }
  ParserFlushJunk();
  return false;
}

int64_t ParserDeadline() { return g_length > 0 ? g_lastByteNs + kStallNs : kNoDeadline; }

bool ParserExpire(int64_t nowNs) {
  if (g_length == 0 || nowNs < g_lastByteNs + kStallNs) return false;
  // Every byte waiting arrived before the stall, so what follows stays stale too: the caller
  // takes out any whole frame and calls again until nothing stale is left.
  DropFront(1, true);
  return true;
}

void ParserFlushJunk() {
  if (g_junkCount == 0) return;
  std::string shown = HexBytes(g_junkShown.data(), g_junkShown.size());
  if (g_junkCount > g_junkShown.size())
    LogLine("EVENT junk %s ... (%zu bytes)", shown.c_str(), g_junkCount);
  else
    LogLine("EVENT junk %s", shown.c_str());
  g_junkShown.clear();
  g_junkCount = 0;
}
