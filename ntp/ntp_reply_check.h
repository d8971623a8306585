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

// The largest root distance (ntp/ntp_filter.h's bound) a usable reply has.
constexpr double kNtpMaxRootDistanceMs = 1500;
// The longest a server may say it held our request (its transmit minus its
// receive stamp): a server answers at once, so more is a fault whatever the
// round trip.
constexpr double kNtpMaxServerHoldMs = 3000;

// Our side of an exchange.
struct NtpRequestStamps {
  NtpTimestamp nonce = 0;   // the transmit timestamp the request carried (random)
  NtpTimestamp sentAt = 0;  // t1: our clock when the request left, kept here alone
  double clockStepMs = 0;   // the step of our clock (platform/precise_clock.h)
};

// arrivedAt is our clock when the datagram came (t4). A datagram shorter than
// a reply, or whose origin timestamp is not our nonce, is kNotOurs. For
// kUsable `sample` holds the reply's figures; for any other verdict `why` says
// what was wrong with it.
NtpVerdict CheckNtpReply(const uint8_t* data, size_t length, const NtpRequestStamps& request,
                         NtpTimestamp arrivedAt, NtpSample& sample, std::string& why);
