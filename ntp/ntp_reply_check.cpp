/*
 * Judges one received datagram against the request it should answer. kNotOurs marks a datagram
 * that is not the reply, and NtpExchange then keeps waiting. kStopAsking marks a kiss code asking
 * the client to stop, kUnusable marks a reply that gives no trustworthy time, and kUsable comes
 * with `sample` filled. The order of the tests matters: the origin is checked before anything
 * else, so a foreign packet can never end an exchange as unusable.
 */
#include "ntp/ntp_reply_check.h"

#include <cmath>
#include <cstdio>

#include "ntp/ntp_packet.h"

namespace {

// Sets `why` for every verdict except kUsable, which returns without touching it.
NtpVerdict Verdict(NtpVerdict verdict, std::string reason, std::string& why) {
  why = std::move(reason);
  return verdict;
}

// The kiss code's four letters; anything unprintable as '?'.
std::string KissCode(uint32_t referenceId) {
  std::string code;
  // Letters are read from the high byte down and stop at the first NUL, so trailing zero bytes
  // shorten the code; each unprintable byte becomes '?'.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char letter = static_cast<char>((referenceId >> shift) & 0xFF);
    if (letter == '\0') break;
    code += (letter >= 0x20 && letter < 0x7F) ? letter : '?';
  }
  return code;
}

// A figure in ms with one decimal, as the messages give it.
std::string Ms(double ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", ms);
  return text;
}

}  // namespace

NtpVerdict CheckNtpReply(const uint8_t* data, size_t length, const NtpRequestStamps& request,
                         NtpTimestamp arrivedAt, NtpSample& sample, std::string& why) {
  NtpPacket reply;
  if (length == 0) return Verdict(NtpVerdict::kNotOurs, "an empty datagram", why);
  if (!DecodeNtpPacket(data, length, &reply)) {
    return Verdict(NtpVerdict::kNotOurs,
                   "a truncated reply (" + std::to_string(length) + " bytes of " +
                       std::to_string(kNtpPacketBytes) + ")",
                   why);
  }
  // A datagram that does not echo our nonce is treated as a stray, however well formed it is.
  if (reply.origin != request.nonce) {
    return Verdict(NtpVerdict::kNotOurs, "a reply whose origin timestamp is not our request's",
                   why);
  }
  if (reply.mode != kNtpModeServer) {
    return Verdict(
        NtpVerdict::kUnusable,
        "a reply in mode " + std::to_string(reply.mode) + " (a server answers in mode 4)", why);
  }
  if (reply.version != 3 && reply.version != 4) {
    return Verdict(
        NtpVerdict::kUnusable,
        "a reply of protocol version " + std::to_string(reply.version) + " (3 or 4 expected)", why);
  }
  if (reply.stratum == 0) {
    const std::string code = KissCode(reply.referenceId);
    // Only these three codes ask us to stop asking; any other kiss code just makes this reply
    // unusable.
    if (code == "RATE" || code == "DENY" || code == "RSTR") {
      return Verdict(NtpVerdict::kStopAsking,
                     "a kiss-o'-death " + code + ": the server asks us to stop asking", why);
    }
    return Verdict(NtpVerdict::kUnusable,
                   "a kiss-o'-death" + (code.empty() ? std::string() : " " + code) +
                       " (stratum 0): the server gives no time",
                   why);
  }
  // Stratum 16 and above mean the server is not synchronised.
  if (reply.stratum > 15) {
    return Verdict(
        NtpVerdict::kUnusable,
        "a reply of stratum " + std::to_string(reply.stratum) + ": the server is not synchronised",
        why);
  }
  if (reply.leap == 3) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply with leap indicator 3: the server is not synchronised", why);
  }
  if (reply.receive == 0) {
    return Verdict(NtpVerdict::kUnusable, "a reply without a receive timestamp", why);
  }
  if (reply.transmit == 0) {
    return Verdict(NtpVerdict::kUnusable, "a reply without a transmit timestamp", why);
  }
  // The server's hold (t3 - t2) is part of the round trip (t4 - t1): a server
  // that claims more, or a negative hold, has stamped something it did not do,
  // and its delay and offset mean nothing.
  const double precisionMs = 1000.0 * std::ldexp(1.0, reply.precision) + request.clockStepMs;
  // t3 - t2, the time the server says it held the request.
  const double holdMs = NtpDifferenceMs(reply.transmit, reply.receive);
  // t4 - t1 on our own clock. Precision slack is allowed, from the server's 2^precision seconds
  // plus our clock's step: with a 20 ms round trip and 1 ms of slack, a claimed hold of 20.5 ms
  // still passes.
  const double roundTripMs = NtpDifferenceMs(arrivedAt, request.sentAt);
  if (holdMs < 0) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply whose transmit timestamp is " + Ms(-holdMs) +
                       " ms before its receive timestamp (a negative hold)",
                   why);
  }
  if (holdMs > roundTripMs + precisionMs) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply claiming a server hold of " + Ms(holdMs) +
                       " ms, longer than the round trip of " + Ms(roundTripMs) + " ms",
                   why);
  }
  if (holdMs > kNtpMaxServerHoldMs) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply claiming a server hold of " + Ms(holdMs) + " ms, longer than 3 s", why);
  }
  // Passes t1 as sentAt, t2 as receive, t3 as transmit and t4 as arrivedAt; the root delay and
  // dispersion are converted from 16.16 seconds to ms.
  sample = NtpSampleFromStamps(request.sentAt, reply.receive, reply.transmit, arrivedAt,
                               NtpShortToMs(reply.rootDelay), NtpShortToMs(reply.rootDispersion),
                               precisionMs);
  // Written as a negated less-than so that a NaN bound is rejected too.
  if (!(sample.boundMs < kNtpMaxRootDistanceMs)) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply whose root distance is " + Ms(sample.boundMs) + " ms, not below 1.5 s",
                   why);
  }
  // `sample` is written only on this path.
  return NtpVerdict::kUsable;
}
