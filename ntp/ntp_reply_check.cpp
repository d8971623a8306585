#include "ntp/ntp_reply_check.h"

#include <cstdio>

#include "ntp/ntp_packet.h"

namespace {

NtpReplyCheck Verdict(NtpVerdict verdict, std::string why) {
  NtpReplyCheck check;
  check.verdict = verdict;
  check.why = std::move(why);
  return check;
}

// The kiss code's four letters; anything unprintable as '?'.
std::string KissCode(uint32_t referenceId) {
  std::string code;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char letter = static_cast<char>((referenceId >> shift) & 0xFF);
    if (letter == '\0') break;
    code += (letter >= 0x20 && letter < 0x7F) ? letter : '?';
  }
  return code;
}

}  // namespace

NtpReplyCheck CheckNtpReply(const uint8_t* data, size_t length, NtpTimestamp sentAt,
                            NtpTimestamp arrivedAt) {
  NtpPacket reply;
  if (!DecodeNtpPacket(data, length, &reply)) {
    return Verdict(NtpVerdict::kUnusable,
                   "a truncated reply (" + std::to_string(length) + " bytes of " +
                       std::to_string(kNtpPacketBytes) + ")");
  }
  if (reply.origin != sentAt) {
    return Verdict(NtpVerdict::kNotOurs, "a reply whose origin timestamp is not our request's");
  }
  if (reply.mode != kNtpModeServer) {
    return Verdict(NtpVerdict::kUnusable, "a reply in mode " + std::to_string(reply.mode) +
                                              " (a server answers in mode 4)");
  }
  if (reply.version != 3 && reply.version != 4) {
    return Verdict(NtpVerdict::kUnusable,
                   "a reply of protocol version " + std::to_string(reply.version) + " (3 or 4 expected)");
  }
  if (reply.stratum == 0) {
    const std::string code = KissCode(reply.referenceId);
    if (code == "RATE" || code == "DENY" || code == "RSTR") {
      return Verdict(NtpVerdict::kStopAsking,
                     "a kiss-o'-death " + code + ": the server asks us to stop asking");
    }
    return Verdict(NtpVerdict::kUnusable,
                   "a kiss-o'-death" + (code.empty() ? std::string() : " " + code) +
                       " (stratum 0): the server gives no time");
  }
  if (reply.stratum > 15) {
    return Verdict(NtpVerdict::kUnusable, "a reply of stratum " + std::to_string(reply.stratum) +
                                              ": the server is not synchronised");
  }
  if (reply.leap == 3) {
    return Verdict(NtpVerdict::kUnusable, "a reply with leap indicator 3: the server is not synchronised");
  }
  if (reply.transmit == 0) {
    return Verdict(NtpVerdict::kUnusable, "a reply without a transmit timestamp");
  }
  NtpReplyCheck check;
  check.sample = NtpSampleFromStamps(sentAt, reply.receive, reply.transmit, arrivedAt,
                                     NtpShortToMs(reply.rootDelay), NtpShortToMs(reply.rootDispersion));
  if (!(check.sample.boundMs < kNtpMaxRootDistanceMs)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", check.sample.boundMs);
    return Verdict(NtpVerdict::kUnusable,
                   std::string("a reply whose root distance is ") + text + " ms, not below 1.5 s");
  }
  check.verdict = NtpVerdict::kUsable;
  return check;
}
