// The session of ntp/ntp_session.h: when to ask, and what the replies gave.
#include "ntp/ntp_session.h"

#include <algorithm>
#include <vector>

#include "ntp/ntp_exchange.h"
#include "ntp/ntp_filter.h"
#include "platform/os.h"
#include "platform/precise_clock.h"
#include "platform/portable/stop.h"
#include "platform/udp.h"

namespace {

constexpr int kMaxExchanges = 4;
// Public servers answer clients that ask faster with a kiss-o'-death RATE.
uint64_t g_spacingMs = 2000;
uint32_t g_replyWaitMs = kNtpReplyWaitMs;
constexpr uint32_t kResolveWaitMs = 2000;
constexpr uint64_t kFileUnitsPerMs = 10000;

struct Session {
  bool active = false;
  bool finished = false;
  NtpServerAddress server;
  bool resolved = false;
  UdpSocket socket = kNoUdpSocket;
  bool stopAsking = false;   // a kiss-o'-death, an unresolvable name, no socket
  std::string stopWhy;       // why the asking stopped, when it did
  int exchanges = 0;
  uint64_t lastSentAt = 0;   // precise file time of the last request
  std::vector<NtpSample> samples;
  std::string lastWhy;       // the last exchange's failure
  NtpClockReading result;
};

Session& State() {
  static Session session;
  return session;
}

uint64_t NowFileTime() { return OsGetPreciseSystemTimeAsFileTime(); }

uint64_t MsSince(uint64_t start) {
  const uint64_t now = NowFileTime();
  return now > start ? (now - start) / kFileUnitsPerMs : 0;
}

bool CanAsk() {
  const Session& s = State();
  return s.active && !s.stopAsking && s.exchanges < kMaxExchanges && !StopRequested();
}

// Milliseconds until the next request may go (0: now).
uint64_t MsUntilDue() {
  const Session& s = State();
  if (s.exchanges == 0) return 0;
  const uint64_t since = MsSince(s.lastSentAt);
  return since >= g_spacingMs ? 0 : g_spacingMs - since;
}

void StopAsking(const std::string& why) {
  Session& s = State();
  s.stopAsking = true;
  s.stopWhy = why;
}

// Resolves the name and opens the socket; false (and the asking stopped) when either fails.
bool Connect() {
  Session& s = State();
  if (s.resolved) return true;
  UdpAddress address;
  std::string why;
  if (!UdpResolve(s.server.host, s.server.port, kResolveWaitMs, &address, &why)) {
    StopAsking(StopRequested() ? "stopped before " + s.server.text + " answered"
                               : "cannot resolve " + s.server.host + ": " + why);
    return false;
  }
  s.socket = UdpOpen(address, &why);
  if (s.socket == kNoUdpSocket) {
    StopAsking("no socket for " + s.server.text + ": " + why);
    return false;
  }
  s.resolved = true;
  return true;
}

void Exchange() {
  Session& s = State();
  ++s.exchanges;
  s.lastSentAt = NowFileTime();
  const NtpExchangeResult result = NtpExchange(s.socket, g_replyWaitMs);
  if (result.verdict == NtpVerdict::kUsable) {
    s.samples.push_back(result.sample);
  } else if (result.verdict == NtpVerdict::kStopAsking) {
    StopAsking(s.server.text + " sent " + result.why);
  } else {
    s.lastWhy = result.why;
  }
}

NtpClockReading Reading() {
  const Session& s = State();
  NtpClockReading reading;
  reading.server = s.server.text;
  reading.exchanges = s.exchanges;
  reading.usableReplies = static_cast<int>(s.samples.size());
  if (!s.samples.empty()) {
    const NtpSample& best = s.samples[NtpBestSample(s.samples)];
    reading.usable = true;
    reading.offsetMs = best.offsetMs;
    reading.delayMs = best.delayMs;
    reading.boundMs = best.boundMs;
  } else if (s.stopAsking) {
    reading.why = s.stopWhy;
  } else if (StopRequested()) {
    reading.why = "stopped before " + s.server.text + " answered";
  } else {
    reading.why = "no usable reply from " + s.server.text + " to " + std::to_string(s.exchanges) +
                  (s.exchanges == 1 ? " request" : " requests") +
                  (s.lastWhy.empty() ? std::string() : ": " + s.lastWhy);
  }
  return reading;
}

}  // namespace

void NtpSessionBegin(const NtpServerAddress& server) {
  NtpSessionReset();
  Session& s = State();
  s.active = true;
  s.server = server;
}

bool NtpSessionActive() { return State().active; }

uint32_t NtpSessionUsePause(uint32_t pauseMs) {
  Session& s = State();
  if (!CanAsk() || MsUntilDue() > 0) return 0;
  const uint64_t start = NowFileTime();
  if (!s.resolved) {
    // The name's bounded wait must fit the pause; the exchange too, or it waits
    // for a later pause.
    if (pauseMs < kResolveWaitMs) return 0;
    if (!Connect() || pauseMs - MsSince(start) < g_replyWaitMs) {
      return static_cast<uint32_t>(std::min<uint64_t>(MsSince(start), pauseMs));
    }
  } else if (pauseMs < g_replyWaitMs) {
    return 0;
  }
  Exchange();
  return static_cast<uint32_t>(std::min<uint64_t>(MsSince(start), pauseMs));
}

NtpClockReading NtpSessionFinish() {
  Session& s = State();
  if (s.finished) return s.result;
  if (!s.active) {
    NtpClockReading none;
    none.why = "no NTP server was given";
    return none;
  }
  while (s.samples.empty() && CanAsk()) {
    // One sleep per exchange at most, so a clock stepped back cannot hold the run.
    const uint64_t wait = MsUntilDue();
    if (wait > 0) OsSleep(static_cast<uint32_t>(wait));
    if (!CanAsk() || !Connect()) break;  // a stop request ends the sleep early
    Exchange();
  }
  if (s.socket != kNoUdpSocket) UdpClose(s.socket);
  s.socket = kNoUdpSocket;
  s.result = Reading();
  s.active = false;
  s.finished = true;
  return s.result;
}

void NtpSessionReset() {
  Session& s = State();
  if (s.socket != kNoUdpSocket) UdpClose(s.socket);
  s = Session();
}

void NtpSessionSetPacing(uint32_t replyWaitMs, uint32_t spacingMs) {
  g_replyWaitMs = replyWaitMs;
  g_spacingMs = spacingMs;
}
