// What a datagram that came back for our request is worth: the checks a reply
// passes before its timestamps are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ntp/ntp_filter.h"
#include "ntp/ntp_timestamp.h"

enum class NtpVerdict {
  kUsable,      // every check passed; sample holds its figures
  kNotOurs,     // its origin is not our request's transmit stamp: a stale or forged
                // datagram; keep waiting for the reply
  kUnusable,    // a reply to us that fails a check; ask again later
  kStopAsking,  // a kiss-o'-death RATE, DENY or RSTR: the server wants no more requests
};

struct NtpReplyCheck {
  NtpVerdict verdict = NtpVerdict::kUnusable;
  std::string why;     // for every verdict but kUsable
  NtpSample sample;    // for kUsable
};

// The largest root distance (delta / 2 + root delay / 2 + root dispersion) a usable reply has.
constexpr double kNtpMaxRootDistanceMs = 1500;

// sentAt is the transmit timestamp of our request (t1), arrivedAt when the
// datagram came (t4).
NtpReplyCheck CheckNtpReply(const uint8_t* data, size_t length, NtpTimestamp sentAt,
                            NtpTimestamp arrivedAt);
