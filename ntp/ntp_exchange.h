// One request and its reply over the datagram seam (platform/udp.h).
#pragma once

#include <cstdint>
#include <string>

#include "ntp/ntp_reply_check.h"
#include "platform/udp.h"

struct NtpExchangeResult {
  NtpVerdict verdict = NtpVerdict::kUnusable;  // never kNotOurs
  NtpSample sample;                            // for kUsable
  std::string why;                             // otherwise
};

// The longest an exchange waits for its reply.
constexpr uint32_t kNtpReplyWaitMs = 1000;
// Datagrams that are not the reply, taken at most per exchange before giving up on it.
constexpr int kNtpStrayDatagramsPerExchange = 8;

// Sends one request stamped with the precise clock and waits for the reply
// up to waitMs in all.
NtpExchangeResult NtpExchange(UdpSocket socket, uint32_t waitMs);
