/*
 * Fakes the serial channel by answering each written frame at once and timing the replies on the
 * virtual clock of FakeOs(). ComWrite takes in what has arrived, builds the answer through Answer
 * (the respond hook, then the per-code script, then the defaults), lets alterReply change it and
 * hands it to SendReply, which puts it in g_inFlight. TakeInArrivals moves the replies whose
 * arrival time has passed into g_waiting, which ComRead drains, waiting on the clock up to the
 * driver time-out. Requests accepted by 0x31 go to the watch callback, whose replies wait in
 * g_ap.queue until 0x32 and 0x33 poll them. FakeApReset clears all of it, and ComOpen and ComClose
 * drop the byte stream.
 */
#include "fakes/fake_access_point.h"

#include <algorithm>
#include <cstdio>

#include "fakes/fake_os.h"
#include "platform/serial.h"
#include "platform/portable/stop.h"

namespace {

FakeAccessPointState g_ap;
FakeBytes g_waiting;  // reply bytes the port holds for the next reads

// A reply on its way: it joins g_waiting at `arrival` (virtual file time).
struct FakeInFlight {
  uint64_t arrival;
  FakeBytes bytes;
  // True when the reply was sent with a nonzero delay; TakeInArrivals then records it in
  // lateReplies and logs a "late" event when it arrives.
  bool late;
};
std::deque<FakeInFlight> g_inFlight;  // in order of arrival

// Length of every watch request and reply, and also the reply data length of 0x33.
constexpr int kWatchPacket = 19;

// Only the front is checked, because FakeApQueueWatchReply keeps the queue sorted by readyAt; with
// honourReadyTime off, any queued reply counts as ready.
bool ReadyReplyWaiting() {
  if (g_ap.queue.empty()) return false;
  return !g_ap.honourReadyTime || g_ap.queue.front().readyAt <= FakeOs().now;
}

// For 0x31 the data length is 0, so any custom reply of at least 3 bytes with 6 in byte 1 counts
// as a full success.
bool IsCompleteSuccess(uint8_t code, const FakeBytes& reply) {
  return reply.size() >= static_cast<size_t>(3 + FakeApReplyDataLength(code)) && reply[1] == 6;
}

void DeliverToWatch(const FakeBytes& frame) {
  // The request is the 19 bytes after the 3-byte frame header; a shorter frame never reaches the
  // watch and is not recorded.
  if (frame.size() < 3 + static_cast<size_t>(kWatchPacket)) return;
  FakeBytes request(frame.begin() + 3, frame.begin() + 3 + kWatchPacket);
  // Recorded even when no watch callback is set, so tests can still see what was asked.
  g_ap.watchRequests.push_back(request);
  if (!g_ap.watch) return;
  for (const FakeBytes& reply : g_ap.watch(request)) {
    // The number counts every reply the watch gave across all requests; copies are queued under
    // the same number and do not move the count.
    const int number = g_ap.watchRepliesGiven++;
    uint32_t delayMs = g_ap.watchReplyDelayMs;
    auto late = g_ap.lateWatchReplies.find(number);
    // A late reply gets its extra delay on top of watchReplyDelayMs; a duplicate is queued again,
    // its extra delay counted from the original's.
    if (late != g_ap.lateWatchReplies.end()) delayMs += late->second;
    FakeApQueueWatchReply(reply, delayMs);
    auto copy = g_ap.duplicatedWatchReplies.find(number);
    if (copy != g_ap.duplicatedWatchReplies.end())
      FakeApQueueWatchReply(reply, delayMs + copy->second);
  }
}

// The access point's answer to one frame, computed when it is written.
FakeBytes Answer(const FakeBytes& frame) {
  // A frame shorter than 2 bytes is handled as code 0.
  const uint8_t code = frame.size() > 1 ? frame[1] : 0;
  if (g_ap.respond) {
    std::optional<FakeBytes> custom = g_ap.respond(frame);
    if (custom) {
      // A custom answer still passes a 0x31 request to the watch when the answer is a complete
      // success, so respond can reshape replies without cutting off the watch.
      if (code == 0x31 && IsCompleteSuccess(code, *custom)) DeliverToWatch(frame);
      return *custom;
    }
  }
  // With no script for the code, the defaults apply: status 6, not silent, the whole reply,
  // default data.
  FakeApScript script;
  auto found = g_ap.scripts.find(code);
  if (found != g_ap.scripts.end()) script = found->second;
  // A silent script or a status other than 6 counts as refused: 0x33 then hands nothing over and
  // 0x31 does not reach the watch.
  const bool accepted = !script.silent && script.status == 6;

  FakeBytes data = script.data;
  if (code == 0x32) {
    ++g_ap.bufferStatusQueries;
    // 0x32 is counted even when silent or refused; without script data, its data byte is 1 only
    // while the front reply is ready.
    if (data.empty()) data = {static_cast<uint8_t>(ReadyReplyWaiting() ? 1 : 0)};
  } else if (code == 0x33 && accepted && ReadyReplyWaiting()) {
    FakeBytes packet = g_ap.queue.front().packet;
    // The packet is taken off the queue even when script data replace it in the reply, so it is
    // consumed either way.
    g_ap.queue.pop_front();
    g_ap.watchRepliesRead.push_back(packet);
    if (data.empty()) data = packet;
  } else if (code == 0x31 && accepted) {
    DeliverToWatch(frame);
  }
  // Returned only after the counters and the queue above have changed; SendReply sends nothing for
  // an empty reply.
  if (script.silent) return {};
  FakeBytes reply = FakeApReply(code, script.status, data);
  // A deliver of 2 on a four-byte reply sends only FF and the status; a deliver at or above the
  // length sends the reply whole.
  if (script.deliver >= 0 && static_cast<size_t>(script.deliver) < reply.size()) {
    reply.resize(static_cast<size_t>(script.deliver));
  }
  return reply;
}

// Every serial call is logged unless a long fuzz run turned the log off.
void LogEvent(const std::string& event) {
  if (g_ap.keepLog) g_ap.events.push_back(event);
}

// Converts ms to the file-time units of the virtual clock.
void AdvanceClockMs(uint64_t ms) { FakeOs().now += ms * kFileTimeUnitsPerMs; }

// Moves the replies that have arrived by now into the port's input.
void TakeInArrivals() {
  // Stopping at the first reply not yet due is enough, because SendReply keeps arrival times in
  // non-decreasing order.
  while (!g_inFlight.empty() && g_inFlight.front().arrival <= FakeOs().now) {
    const FakeInFlight& reply = g_inFlight.front();
    if (reply.late) {
      g_ap.lateReplies.push_back(reply.bytes);
      LogEvent("late " + FakeHex(reply.bytes));
    }
    g_waiting.insert(g_waiting.end(), reply.bytes.begin(), reply.bytes.end());
    g_inFlight.pop_front();
  }
}

// Sends a reply now, or `delayMs` from now; never ahead of one still on its way.
void SendReply(const FakeBytes& reply, uint32_t delayMs) {
  if (reply.empty()) return;
  uint64_t arrival = FakeOs().now + static_cast<uint64_t>(delayMs) * kFileTimeUnitsPerMs;
  // Keeps the byte stream in write order: a reply delayed 50 ms followed by an undelayed one makes
  // the second also arrive at +50 ms, yet only the first is marked late.
  if (!g_inFlight.empty()) arrival = std::max(arrival, g_inFlight.back().arrival);
  g_inFlight.push_back({arrival, reply, delayMs > 0});
  // With nothing in flight, an undelayed reply lands in g_waiting at once.
  TakeInArrivals();
}

}  // namespace

FakeAccessPointState& FakeAp() { return g_ap; }

void FakeApReset() {
  // Does not touch the virtual clock; FakeOsReset handles that and must come first.
  g_ap = FakeAccessPointState();
  g_waiting.clear();
  g_inFlight.clear();
}

int FakeApReplyDataLength(uint8_t code) {
  switch (code) {
    case 0x00:
    case 0x01:
    case 0x05:
    case 0x32:
    case 0x41:
    case 0x48: return 1;
    case 0x03:
    case 0x04:
    case 0x08: return 4;
    case 0x33: return kWatchPacket;
    default: return 0;
  }
}

FakeBytes FakeApReply(uint8_t code, uint8_t status, const FakeBytes& data) {
  const int length = FakeApReplyDataLength(code);
  // The length byte counts the header too: code 0x03 with status 6 gives FF 06 07 and then four
  // data bytes.
  FakeBytes reply = {0xFF, status, static_cast<uint8_t>(3 + length)};
  FakeBytes body = data;
  body.resize(static_cast<size_t>(length), 0);
  reply.insert(reply.end(), body.begin(), body.end());
  return reply;
}

FakeBytes FakeWatchPacket(std::initializer_list<std::pair<int, uint8_t>> bytes) {
  FakeBytes packet(kWatchPacket, 0);
  for (const auto& entry : bytes) {
    // Positions outside 0 to 18 are ignored.
    if (entry.first >= 0 && entry.first < kWatchPacket) packet[entry.first] = entry.second;
  }
  return packet;
}

void FakeApQueueWatchReply(const FakeBytes& packet, uint32_t delayMs) {
  FakeBytes fixed = packet;
  // Short packets are padded with zeros and long ones cut to 19 bytes.
  fixed.resize(kWatchPacket, 0);
  const uint64_t readyAt = FakeOs().now + static_cast<uint64_t>(delayMs) * kFileTimeUnitsPerMs;
  // In the order of arrival: after every reply that is ready no later.
  auto at =
      std::find_if(g_ap.queue.begin(), g_ap.queue.end(),
                   [readyAt](const FakeQueuedReply& queued) { return queued.readyAt > readyAt; });
  g_ap.queue.insert(at, {fixed, readyAt});
}

std::string FakeWatchCodes() {
  FakeBytes codes;
  // Each stored request has exactly 19 bytes, as DeliverToWatch copies them, so its first byte
  // always exists.
  for (const FakeBytes& request : FakeAp().watchRequests) codes.push_back(request[0]);
  return FakeHex(codes);
}

std::string FakeHex(const FakeBytes& bytes) {
  std::string text;
  // Room for two hex digits and the terminator.
  char part[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(part, sizeof part, "%02x", bytes[i]);
    if (i) text += ' ';
    text += part;
  }
  return text;
}

std::vector<FakeBytes> FakeApFramesWithCode(uint8_t code) {
  std::vector<FakeBytes> found;
  for (const FakeBytes& frame : g_ap.frames) {
    // Byte 1 is the command code, after the FF header byte.
    if (frame.size() > 1 && frame[1] == code) found.push_back(frame);
  }
  return found;
}

// ---- The serial channel seam

namespace {

// A call on a device that hung up: it fails, and the run is asked to stop.
bool HungUp() {
  // A port that is not open never reports a hang-up; the callers fail on that case separately.
  if (!g_ap.open || !g_ap.hungUp) return false;
  LogEvent("hung-up");
  RequestStop(StopCause::kDeviceGone);
  return true;
}

}  // namespace

bool ComOpen(int32_t slot, const char* path) {
  // Reopening closes first, so it logs "close" and counts a close.
  if (g_ap.open) ComClose(slot);
  std::string name = path ? path : "";
  if (g_ap.openFails || !path) {
    LogEvent("open-failed " + name);
    return false;
  }
  g_ap.open = true;
  // An open clears the hang-up, raises DTR and drops any bytes still pending, so nothing sent
  // before it can be read.
  g_ap.hungUp = false;
  g_ap.dtr = true;
  ++g_ap.opens;
  g_ap.openedPaths.push_back(name);
  LogEvent("open " + name);
  g_waiting.clear();
  g_inFlight.clear();
  return true;
}

std::string SerialDevicePath(const std::string& name) { return name; }

const char* ComOpenProblem(int32_t slot) {
  // The slot is ignored, and the text is returned whenever openProblem is set, whether or not
  // openFails is.
  return g_ap.openProblem.empty() ? nullptr : g_ap.openProblem.c_str();
}

void ComClose(int32_t slot) {
  // Logged even when the port is not open.
  LogEvent("close");
  if (!g_ap.open) return;
  g_ap.open = false;
  g_ap.dtr = false;
  ++g_ap.closes;
  g_waiting.clear();
  g_inFlight.clear();
}

bool ComPurge(int32_t slot) {
  LogEvent("purge");
  if (!g_ap.open || HungUp()) return false;
  ++g_ap.purges;
  // Replies due by now are dropped along with the waiting bytes; those still in flight survive and
  // can arrive after the purge.
  TakeInArrivals();
  g_waiting.clear();
  return true;
}

bool ComPurgeInput(int32_t slot) {
  LogEvent("purge-input");
  if (!g_ap.open || HungUp()) return false;
  ++g_ap.inputPurges;
  TakeInArrivals();
  g_waiting.clear();
  return true;
}

bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes) {
  // Bad arguments are logged as "write-closed" too.
  if (!g_ap.open || count < 0 || (count > 0 && !bytes)) {
    LogEvent("write-closed");
    return false;
  }
  if (HungUp()) return false;
  FakeBytes frame(bytes, bytes + count);
  // With keepLog off, frames are not kept, so FakeApFramesWithCode finds nothing.
  if (g_ap.keepLog) {
    g_ap.frames.push_back(frame);
    LogEvent("write " + FakeHex(frame));
  }
  TakeInArrivals();
  FakeBytes reply = Answer(frame);
  if (g_ap.alterReply) reply = g_ap.alterReply(frame, reply);
  SendReply(reply, g_ap.replyDelayMs ? g_ap.replyDelayMs(frame) : 0);
  // The clock advances after the reply is queued, so a reply delayed less than roundTripMs has
  // arrived by the next call.
  AdvanceClockMs(g_ap.roundTripMs);
  return true;
}

int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer) {
  // Bad arguments return 0 without advancing the clock.
  if (!g_ap.open || count <= 0 || !buffer) {
    LogEvent("read " + std::to_string(count) + "/0");
    return 0;
  }
  if (HungUp()) return 0;
  TakeInArrivals();
  // A reply arriving within the driver time-out is still read.
  const uint64_t deadline = FakeOs().now + (20ull * count + 40) * kFileTimeUnitsPerMs;
  // Jumps the clock to each arrival within the deadline until enough bytes wait; a reply due after
  // the deadline stays in flight.
  while (g_waiting.size() < static_cast<size_t>(count) && !g_inFlight.empty() &&
         g_inFlight.front().arrival <= deadline) {
    FakeOs().now = std::max(FakeOs().now, g_inFlight.front().arrival);
    TakeInArrivals();
  }
  size_t got = std::min(g_waiting.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < got; ++i) buffer[i] = g_waiting[i];
  g_waiting.erase(g_waiting.begin(), g_waiting.begin() + static_cast<long>(got));
  // A short read leaves the clock at the deadline, as the driver time-out does; a full read leaves
  // it at the last arrival taken in.
  if (got < static_cast<size_t>(count)) FakeOs().now = std::max(FakeOs().now, deadline);
  LogEvent("read " + std::to_string(count) + "/" + std::to_string(got));
  return static_cast<int32_t>(got);
}
