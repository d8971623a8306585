// How the access point handles one frame: the faults its occurrence selects, the command carried
// out (unless refused by a status fault), the reply built and sent (late, cut short, after
// garbage) or withheld; and the queue of watch replies that 0x32 and 0x33 report and hand over.
#include "access_point.h"

#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "command_table.h"
#include "event_log.h"
#include "frame_parser.h"
#include "protocol.h"
#include "pty_port.h"
#include "scheduler.h"
#include "watch.h"

namespace {

struct Packet {
  uint8_t bytes[kPacketSize];
};

SimOptions g_options;
std::map<int, uint64_t> g_frameCounts;  // per command code
uint64_t g_framesHandled = 0;
bool g_busy = false;
bool g_vanished = false;

bool g_linkRunning = false;
uint32_t g_session = 0;
std::deque<Packet> g_queue;
uint32_t g_identifier = 0;

struct FrameFaults {
  int status = kStatusOk;
  bool silent = false;
  int shortLength = -1;
  double delayMs = 0;
  int garbage = 0;
};

// occurrence counts the frames of this code, number all frames, from 1. Of the faults that
// select the frame, the last given of each kind wins.
FrameFaults FaultsFor(uint8_t code, uint64_t occurrence, uint64_t number) {
  FrameFaults faults;
  for (const ApFault& fault : g_options.apFaults) {
    const uint64_t counted = fault.anyCode ? number : occurrence;
    if ((!fault.anyCode && fault.code != code) || counted < fault.first || counted > fault.last)
      continue;
    switch (fault.kind) {
      case kApFaultStatus: faults.status = static_cast<int>(fault.value); break;
      case kApFaultSilent: faults.silent = true; break;
      case kApFaultShort: faults.shortLength = static_cast<int>(fault.value); break;
      case kApFaultDelay: faults.delayMs = fault.value; break;
      case kApFaultGarbage: faults.garbage = static_cast<int>(fault.value); break;
    }
  }
  return faults;
}

void StopLink(const char* event) {
  LogLine("EVENT %s", event);
  if (g_linkRunning) WatchLinkStopped();
  g_linkRunning = false;
  g_queue.clear();
}

void StartLink() {
  ++g_session;
  g_linkRunning = true;
  g_queue.clear();
  LogLine("EVENT link-start");
  WatchLinkStarted(g_session);
}

// Carries out the command unless refused, and fills its reply data either way (a refused 0x32
// still reports the real buffer status).
void Execute(const ApFrameIn& frame, bool refused, uint8_t* data) {
  uint8_t code = frame.bytes[1];
  const uint8_t* payload = frame.bytes + kFrameHeaderSize;
  switch (code) {
    case kCmdGetStatus: data[0] = g_linkRunning ? 1 : 0; break;
    case kCmdReset:
      if (!refused) StopLink("ap-reset");
      break;
    case kCmdSetId:
      if (!refused)
        g_identifier = static_cast<uint32_t>(payload[0]) | payload[1] << 8 | payload[2] << 16 |
                       static_cast<uint32_t>(payload[3]) << 24;
      std::memcpy(data, payload, 4);
      break;
    case kCmdGetId:
      for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(g_identifier >> (8 * i));
      break;
    case kCmdSetHeartRate: data[0] = payload[0]; break;
    case kCmdStartLink:
      if (!refused) StartLink();
      break;
    case kCmdStopLink:
      if (!refused) StopLink("link-stop");
      break;
    case kCmdSendPacket:
      if (refused) break;
      if (g_linkRunning) {
        WatchRadioFromPc(g_session, payload);
      } else {
        LogLine("EVENT lost 0x%02x no-link", payload[0]);
      }
      break;
    case kCmdBufferStatus: data[0] = g_queue.empty() ? 0 : 1; break;
    case kCmdReadBuffer:
      if (!refused && !g_queue.empty()) {
        std::memcpy(data, g_queue.front().bytes, kPacketSize);
        g_queue.pop_front();
      }
      break;
    default: break;
  }
  auto fixed = g_options.apData.find(code);
  if (fixed != g_options.apData.end())
    std::memcpy(data, fixed->second.data(), fixed->second.size());
}

// Closing the pseudo-terminal discards what the PC has not read yet, so the device goes only
// once the last reply was seen waiting and then read, or after 200 ms. (The kernel hands a
// written reply to the reading side a little later, so "nothing unread" alone proves nothing.)
void VanishWhenRead(int triesLeft, bool seenWaiting) {
  bool waiting = PtyUnreadByPc() > 0;
  bool read = seenWaiting && !waiting;
  if (!read && triesLeft > 0 &&
      ScheduleAt(MonotonicNowNs() + kNsPerMs, [triesLeft, seenWaiting, waiting] {
        VanishWhenRead(triesLeft - 1, seenWaiting || waiting);
      }))
    return;
  LogLine("EVENT vanish");
  PtyClose();
  ParserReset();
}

void FinishFrame() {
  ++g_framesHandled;
  if (g_options.vanishAfter != 0 && g_framesHandled >= g_options.vanishAfter && !g_vanished) {
    g_vanished = true;  // nothing more is handled from now on
    VanishWhenRead(200, false);
  }
}

void SendReply(const std::vector<uint8_t>& reply) {
  if (reply.empty()) return;
  if (PtyWrite(reply.data(), reply.size()))
    LogBytes("TX", reply.data(), reply.size());
  else
    LogLine("EVENT tx-failed %zu bytes", reply.size());
}

void HandleFrame(const ApFrameIn& frame) {
  LogBytes("RX", frame.bytes, frame.size);
  uint8_t code = frame.bytes[1];
  uint64_t occurrence = ++g_frameCounts[code];
  FrameFaults faults = FaultsFor(code, occurrence, g_framesHandled + 1);

  uint8_t data[kPacketSize] = {};
  Execute(frame, faults.status != kStatusOk, data);
  if (faults.silent) {
    FinishFrame();
    return;
  }

  static const uint8_t kGarbage[4] = {0xA5, 0x5A, 0x3C, 0xC3};
  std::vector<uint8_t> reply;
  for (int i = 0; i < faults.garbage; ++i) reply.push_back(kGarbage[i % 4]);
  int length = CommandReplyLength(code);
  reply.push_back(kFrameStart);
  reply.push_back(static_cast<uint8_t>(faults.status));
  reply.push_back(static_cast<uint8_t>(length + kFrameHeaderSize));
  reply.insert(reply.end(), data, data + length);
  if (faults.shortLength >= 0 &&
      static_cast<size_t>(faults.shortLength) < reply.size() - faults.garbage)
    reply.resize(static_cast<size_t>(faults.garbage + faults.shortLength));

  if (faults.delayMs > 0) {
    const double delayMs = faults.delayMs;
    g_busy = ScheduleAt(MonotonicNowNs() + MsToNs(delayMs), [reply, code, delayMs] {
      g_busy = false;
      if (!g_vanished) {
        LogLine("EVENT late-ap-reply 0x%02x ms=%g", code, delayMs);
        SendReply(reply);
        FinishFrame();
      }
      ApProcessInput();
    });
    if (g_busy) return;  // else the timer table is full: answer at once
  }
  SendReply(reply);
  FinishFrame();
}

}  // namespace

void ApInit(const SimOptions& options) { g_options = options; }

void ApProcessInput() {
  ApFrameIn frame{};
  while (!g_busy && !g_vanished && ParserNextFrame(frame)) HandleFrame(frame);
}

bool ApBusy() { return g_busy; }

void ApDeliverWatchReply(uint32_t session, const uint8_t packet[kPacketSize]) {
  if (!g_linkRunning || session != g_session || g_vanished) {
    LogLine("EVENT dropped-reply 0x%02x link-down", packet[0]);
    return;
  }
  if (g_queue.size() >= static_cast<size_t>(g_options.queueSize)) {
    LogLine("EVENT dropped-reply 0x%02x queue-full", packet[0]);
    return;
  }
  Packet entry;
  std::memcpy(entry.bytes, packet, kPacketSize);
  g_queue.push_back(entry);
  LogBytes("WATCH-TX", packet, kPacketSize);
}
