// One request and its reply over the datagram seam (platform/udp.h).
#pragma once

#include <cstdint>
#include <string>

#include "ntp/ntp_reply_check.h"
#include "platform/udp.h"

struct NtpExchangeResult {
  NtpVerdict verdict = NtpVerdict::kUnusable;  // never kNotOurs
  NtpSample sample;                            // for kUsable
  uint64_t arrivedAt = 0;                      // for kUsable: the steady clock when it came
  bool refused = false;                        // the server's system said nothing listens there
};

// The longest an exchange waits for its reply.
constexpr uint32_t kNtpReplyWaitMs = 1000;
// Datagrams that are not the reply, taken at most per exchange before giving up on it.
constexpr int kNtpStrayDatagramsPerExchange = 8;

// Sends one request and waits for its reply up to waitMs in all (on the
// steady clock). The request carries a random transmit timestamp, so the reply
// must echo what only the server saw and it tells nothing of our clock; t1 is
// kept here. Datagrams that are not the reply (too short, empty, another
// origin) are passed over and the wait goes on. clockStepMs is the step of our
// clock, which the bound includes. Unless the verdict is kUsable, `why` says
// what came instead of a usable reply.
NtpExchangeResult NtpExchange(UdpSocket socket, uint32_t waitMs, double clockStepMs,
                              std::string& why);
