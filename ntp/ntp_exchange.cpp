#include "ntp/ntp_exchange.h"

#include "ntp/ntp_packet.h"
#include "platform/precise_clock.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint64_t kFileUnitsPerMs = 10000;

NtpExchangeResult Failed(NtpVerdict verdict, const std::string& why) {
  NtpExchangeResult result;
  result.verdict = verdict;
  result.why = why;
  return result;
}

}  // namespace

NtpExchangeResult NtpExchange(UdpSocket socket, uint32_t waitMs) {
  uint8_t request[kNtpPacketBytes];
  const uint64_t sentAtFileTime = OsGetPreciseSystemTimeAsFileTime();
  const NtpTimestamp sentAt = NtpFromFileTime(sentAtFileTime);
  EncodeNtpPacket(NtpClientRequest(sentAt), request);
  if (!UdpSend(socket, request, sizeof request)) {
    return Failed(NtpVerdict::kUnusable, "the request could not be sent");
  }
  // Room for extension fields and a digest after the header; more is cut off and
  // the header still read.
  uint8_t reply[1024];
  std::string strayWhy;
  for (int datagram = 0; datagram < kNtpStrayDatagramsPerExchange; ++datagram) {
    const uint64_t now = OsGetPreciseSystemTimeAsFileTime();
    // A clock stepped back counts as no time spent; the datagram limit still bounds the loop.
    const uint64_t spentMs = now > sentAtFileTime ? (now - sentAtFileTime) / kFileUnitsPerMs : 0;
    if (spentMs >= waitMs) break;
    const int length = UdpReceive(socket, reply, sizeof reply, waitMs - static_cast<uint32_t>(spentMs));
    const uint64_t arrivedAtFileTime = OsGetPreciseSystemTimeAsFileTime();
    if (StopRequested()) return Failed(NtpVerdict::kUnusable, "stopped");
    if (length < 0) return Failed(NtpVerdict::kUnusable, "the reply could not be received");
    if (length == 0) break;
    NtpReplyCheck check = CheckNtpReply(reply, static_cast<size_t>(length), sentAt,
                                        NtpFromFileTime(arrivedAtFileTime));
    if (check.verdict == NtpVerdict::kNotOurs) {
      strayWhy = check.why;
      continue;
    }
    NtpExchangeResult result;
    result.verdict = check.verdict;
    result.sample = check.sample;
    result.why = check.why;
    return result;
  }
  if (!strayWhy.empty()) return Failed(NtpVerdict::kUnusable, strayWhy);
  const std::string wait = waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s"
                                              : std::to_string(waitMs) + " ms";
  return Failed(NtpVerdict::kUnusable, "no reply within " + wait);
}
