// True time for a run: the PC's clock measured against an NTP server
// (ntp=HOST[:PORT]) with the client mode of the NTP on-wire protocol.
//
// A run makes up to 4 exchanges, at least 2 s apart, most of them inside the
// pauses the tool run frame makes anyway (sync/frame.h's pause task), so the
// timing of the watch's exchanges is never disturbed. Every figure here is in
// milliseconds; offsetMs is the protocol's offset theta: the server's clock
// minus the PC's, positive when the PC is behind. Callers that print "this
// clock minus the reference" negate it.
//
// Module-owned state: one session per process, begun by the tool that was
// given ntp=, ended by NtpSessionFinish.
#pragma once

#include <cstdint>
#include <string>

struct NtpServerAddress {
  std::string host;  // a name, an IPv4 literal or an IPv6 literal (without brackets)
  uint16_t port = 123;
  std::string text;  // as the user wrote it, for messages
};

// "HOST", "HOST:PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 literal.
// False with the reason in why (empty host, a bad or zero port, an unclosed bracket).
bool ParseNtpServer(const std::string& text, NtpServerAddress* out, std::string& why);

struct NtpClockReading {
  bool usable = false;   // at least one reply passed every check
  double offsetMs = 0;   // theta of the chosen reply (the smallest delay)
  double delayMs = 0;    // delta of the chosen reply
  double boundMs = 0;    // the root distance of that reply (ntp/ntp_filter.h)
  uint64_t replyAt = 0;  // the steady clock (platform/precise_clock.h) when it came
  int usableReplies = 0;
  int exchanges = 0;   // requests sent
  std::string server;  // NtpServerAddress::text
};

// Begins the session; the name is resolved at the first exchange (bounded).
void NtpSessionBegin(const NtpServerAddress& server);
bool NtpSessionActive();
// A pause of pauseMs in the run: makes one exchange when one is due (fewer
// than 4 sent, the last at least 2 s ago, no kiss-o'-death) and its bounded
// wait fits the pause. Returns the milliseconds it spent (the caller sleeps
// the rest). Does nothing when no session is active. The first exchange also
// resolves the name (bounded by 2 s), so it needs a pause of 2 s or more; when
// the name took so long that the reply's wait no longer fits, the exchange is
// left to a later pause.
uint32_t NtpSessionUsePause(uint32_t pauseMs);
// Ends the asking and gives the result; when it is not usable, `why` says why
// there is no true-time figure. When no usable reply came yet and exchanges
// remain, makes them first (each bounded by 1 s, 2 s apart). Later calls give
// the same result; the session is no longer active.
NtpClockReading NtpSessionFinish(std::string& why);
// The reading as it stands now: the PC's clock may have drifted since the
// reply, so the bound grows by 15 ppm of the time since (as NTP assumes of any
// clock). For a figure printed well after the exchange.
NtpClockReading NtpReadingAged(const NtpClockReading& reading);
// Forgets the session (tests).
void NtpSessionReset();
// For tests on real sockets: the longest wait for a reply and the least time
// between requests (1000 ms and 2000 ms until set; NtpSessionReset keeps them).
void NtpSessionSetPacing(uint32_t replyWaitMs, uint32_t spacingMs);
