/*
 * Sends one NTP client request carrying a random nonce, then reads datagrams until one is judged
 * by CheckNtpReply as more than a stray. Strays do not end the wait. The whole wait, strays
 * included, is measured on the steady clock from just before the send. Every failure goes through
 * Failed, which sets `why` and returns a default result whose verdict is kUnusable.
 */
#include "ntp/ntp_exchange.h"

#include "ntp/ntp_packet.h"
#include "platform/precise_clock.h"
#include "platform/portable/stop.h"
#include "platform/random.h"

namespace {

// Dividing a difference of OsSteadyClockUnits by this gives whole milliseconds.
constexpr uint64_t kUnitsPerMs = 10000;

NtpExchangeResult Failed(const std::string& reason, std::string& why) {
  why = reason;
  return NtpExchangeResult();
}

// A transmit timestamp nobody can predict; never 0, which a server would take
// for "no timestamp".
NtpTimestamp Nonce() {
  NtpTimestamp nonce = 0;
  while (nonce == 0) nonce = OsRandom64();
  return nonce;
}

}  // namespace

NtpExchangeResult NtpExchange(UdpSocket socket, uint32_t waitMs, double clockStepMs,
                              std::string& why) {
  NtpRequestStamps stamps;
  stamps.nonce = Nonce();
  stamps.clockStepMs = clockStepMs;
  uint8_t request[kNtpPacketBytes];
  EncodeNtpPacket(NtpClientRequest(stamps.nonce), request);
  // Read before the send so the time taken by the send counts against waitMs.
  const uint64_t start = OsSteadyClockUnits();
  stamps.sentAt = NtpFromFileTime(OsGetPreciseSystemTimeAsFileTime());
  if (!UdpSend(socket, request, sizeof request)) {
    return Failed("the request could not be sent", why);
  }
  // Room for extension fields and a digest after the header; more is cut off and
  // the header still read.
  uint8_t reply[1024];
  std::string strayWhy;
  int strays = 0;
  while (strays < kNtpStrayDatagramsPerExchange) {
    // The budget is recomputed on each pass, so strays never lengthen the total. With waitMs 1000
    // and 300 ms spent, the receive is given 700 ms.
    const uint64_t spentMs = (OsSteadyClockUnits() - start) / kUnitsPerMs;
    if (spentMs >= waitMs) break;
    const int length =
        UdpReceive(socket, reply, sizeof reply, waitMs - static_cast<uint32_t>(spentMs));
    // Stamped right after the receive and before any checking, so t4 excludes our own processing.
    const NtpTimestamp arrivedAt = NtpFromFileTime(OsGetPreciseSystemTimeAsFileTime());
    const uint64_t arrivedSteady = OsSteadyClockUnits();
    // Checked after the receive, so a stop wins even when a reply did arrive.
    if (StopRequested()) return Failed("stopped", why);
    if (length == kUdpNoDatagram) break;
    if (length == kUdpRefused) {
      NtpExchangeResult refused = Failed("refused", why);
      refused.refused = true;
      return refused;
    }
    if (length < 0) return Failed("the reply could not be received", why);
    NtpExchangeResult result;
    std::string replyWhy;
    result.verdict = CheckNtpReply(reply, static_cast<size_t>(length), stamps, arrivedAt,
                                   result.sample, replyWhy);
    // A stray keeps only its reason, and the last one is quoted if the wait ends without a reply.
    if (result.verdict == NtpVerdict::kNotOurs) {
      strayWhy = replyWhy;
      ++strays;
      continue;
    }
    // The steady reading lets a caller age the bound with NtpBoundAfter.
    result.arrivedAt = arrivedSteady;
    why = replyWhy;
    return result;
  }
  if (strays == kNtpStrayDatagramsPerExchange) {
    return Failed(
        "no reply among " + std::to_string(strays) + " datagrams; the last was " + strayWhy, why);
  }
  const std::string wait =
      waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms";
  return Failed("no reply within " + wait + (strayWhy.empty() ? "" : "; only " + strayWhy), why);
}
