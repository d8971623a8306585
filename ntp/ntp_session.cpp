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
constexpr uint64_t kUnitsPerMs = 10000;

struct Session {
  bool active = false;
  bool finished = false;
  NtpServerAddress server;
  bool resolved = false;
  UdpSocket socket = kNoUdpSocket;
  bool stopAsking = false;  // a kiss-o'-death, an unresolvable name, no socket
  std::string stopWhy;      // why the asking stopped, when it did
  int exchanges = 0;
  uint64_t lastSentAt = 0;  // the steady clock when the last request went
  double clockStepMs = 0;   // our clock's step, measured once when the session begins
  std::vector<NtpSample> samples;
  std::vector<uint64_t> arrivals;  // the steady clock when each sample's reply came
  std::string lastWhy;             // the last exchange's failure
  NtpClockReading result;
  std::string resultWhy;  // why the result is not usable
};

Session& State() {
  static Session session;
  return session;
}

// Waits and spacing are measured on the steady clock: a step of the system's
// time must neither end a wait early nor skip the spacing.
uint64_t Now() { return OsSteadyClockUnits(); }

uint64_t MsSince(uint64_t start) {
  const uint64_t now = Now();
  return now > start ? (now - start) / kUnitsPerMs : 0;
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
  if (!UdpResolve(s.server.host, s.server.port, kResolveWaitMs, &address, why)) {
    StopAsking(StopRequested() ? "stopped before " + s.server.text + " answered"
                               : "cannot resolve " + s.server.host + ": " + why);
    return false;
  }
  s.socket = UdpOpen(address, why);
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
  s.lastSentAt = Now();
  std::string why;
  const NtpExchangeResult result = NtpExchange(s.socket, g_replyWaitMs, s.clockStepMs, why);
  if (result.verdict == NtpVerdict::kUsable) {
    s.samples.push_back(result.sample);
    s.arrivals.push_back(result.arrivedAt);
  } else if (result.refused) {
    // Nothing listens there: asking again cannot help.
    StopAsking(s.server.text + " refused the request: nothing answers at that port");
  } else if (result.verdict == NtpVerdict::kStopAsking) {
    StopAsking(s.server.text + " sent " + why);
  } else {
    s.lastWhy = why;
  }
}

NtpClockReading Reading(std::string& why) {
  const Session& s = State();
  NtpClockReading reading;
  reading.server = s.server.text;
  reading.exchanges = s.exchanges;
  reading.usableReplies = static_cast<int>(s.samples.size());
  if (!s.samples.empty()) {
    const size_t chosen = NtpBestSample(s.samples);
    const NtpSample& best = s.samples[chosen];
    reading.usable = true;
    reading.offsetMs = best.offsetMs;
    reading.delayMs = best.delayMs;
    reading.boundMs = best.boundMs;
    reading.replyAt = s.arrivals[chosen];
  } else if (s.stopAsking) {
    why = s.stopWhy;
  } else if (StopRequested()) {
    why = "stopped before " + s.server.text + " answered";
  } else {
    why = "no usable reply from " + s.server.text + " to " + std::to_string(s.exchanges) +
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
  s.clockStepMs = static_cast<double>(OsPreciseClockStepUnits()) / kUnitsPerMs;
}

bool NtpSessionActive() { return State().active; }

uint32_t NtpSessionUsePause(uint32_t pauseMs) {
  Session& s = State();
  if (!CanAsk() || MsUntilDue() > 0) return 0;
  const uint64_t start = Now();
  if (!s.resolved) {
    // The name's bounded wait must fit the pause; the exchange too, or it waits
    // for a later pause. The lookup can end a little past its bound.
    if (pauseMs < kResolveWaitMs) return 0;
    const bool connected = Connect();
    const uint64_t spent = MsSince(start);
    if (!connected || spent >= pauseMs || pauseMs - spent < g_replyWaitMs) {
      return static_cast<uint32_t>(std::min<uint64_t>(spent, pauseMs));
    }
  } else if (pauseMs < g_replyWaitMs) {
    return 0;
  }
  Exchange();
  return static_cast<uint32_t>(std::min<uint64_t>(MsSince(start), pauseMs));
}

NtpClockReading NtpSessionFinish(std::string& why) {
  Session& s = State();
  if (s.finished) {
    why = s.resultWhy;
    return s.result;
  }
  if (!s.active) {
    why = "no NTP server was given";
    return NtpClockReading();
  }
  while (s.samples.empty() && CanAsk()) {
    // One sleep per exchange: the rest of the spacing, which a stop request ends early.
    const uint64_t wait = MsUntilDue();
    if (wait > 0) OsSleep(static_cast<uint32_t>(wait));
    if (!CanAsk() || !Connect()) break;  // a stop request ends the sleep early
    Exchange();
  }
  if (s.socket != kNoUdpSocket) UdpClose(s.socket);
  s.socket = kNoUdpSocket;
  s.result = Reading(s.resultWhy);
  s.active = false;
  s.finished = true;
  why = s.resultWhy;
  return s.result;
}

NtpClockReading NtpReadingAged(const NtpClockReading& reading) {
  NtpClockReading aged = reading;
  if (reading.usable) {
    const uint64_t now = Now();
    const double ageMs =
        now > reading.replyAt ? static_cast<double>(now - reading.replyAt) / kUnitsPerMs : 0;
    aged.boundMs = NtpBoundAfter(reading.boundMs, ageMs);
  }
  return aged;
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
