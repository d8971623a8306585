// Datagrams from an NTP server into the client's reply checks, and the text of
// ntp= into its parser: any bytes, any length, the origin timestamp ours or not.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "ntp/ntp_reply_check.h"
#include "ntp/ntp_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(64);
  NtpServerAddress server;
  std::string why;
  if (ParseNtpServer(text, &server, why)) {
    FUZZ_CHECK(!server.host.empty() && server.port != 0 && server.text == text);
    FUZZ_CHECK(server.host.find_first_of("[] /") == std::string::npos);
  } else {
    FUZZ_CHECK(!why.empty());
  }
  NtpRequestStamps request;
  request.nonce = input.ConsumeIntegral<uint64_t>();
  request.sentAt = input.ConsumeIntegral<uint64_t>();
  request.clockStepMs = input.ConsumeIntegralInRange<int>(0, 200000) / 10000.0;
  const NtpTimestamp arrivedAt = input.ConsumeIntegral<uint64_t>();
  const bool ours = input.ConsumeBool();
  std::vector<uint8_t> reply = input.ConsumeRemainingBytes<uint8_t>();
  if (ours && reply.size() >= 32) {
    for (int i = 0; i < 8; ++i) reply[24 + i] = static_cast<uint8_t>(request.nonce >> (56 - 8 * i));
  }
  NtpSample sample;
  std::string replyWhy;
  const NtpVerdict verdict =
      CheckNtpReply(reply.data(), reply.size(), request, arrivedAt, sample, replyWhy);
  if (verdict == NtpVerdict::kUsable) {
    FUZZ_CHECK(reply.size() >= 48 && replyWhy.empty());
    FUZZ_CHECK(reply[1] >= 1 && reply[1] <= 15 && (reply[0] & 7) == 4 && (reply[0] >> 6) != 3);
    FUZZ_CHECK(std::isfinite(sample.offsetMs) && std::isfinite(sample.delayMs));
    FUZZ_CHECK(sample.boundMs >= 0 && sample.boundMs < kNtpMaxRootDistanceMs);
    // The delay is never below our clock's step, and the bound covers half of it.
    FUZZ_CHECK(sample.delayMs >= request.clockStepMs);
    FUZZ_CHECK(sample.boundMs >= sample.delayMs / 2);
    // Both of the server's stamps are there, and its hold is not negative.
    uint64_t receive = 0, transmit = 0;
    for (int i = 0; i < 8; ++i) {
      receive = (receive << 8) | reply[32 + i];
      transmit = (transmit << 8) | reply[40 + i];
    }
    FUZZ_CHECK(receive != 0 && transmit != 0 && static_cast<int64_t>(transmit - receive) >= 0);
  } else {
    FUZZ_CHECK(!replyWhy.empty() && replyWhy.find('\0') == std::string::npos);
  }
  if (verdict == NtpVerdict::kStopAsking) FUZZ_CHECK(reply.size() >= 48 && reply[1] == 0);
  // Anything shorter than a reply is passed over, never taken for one.
  if (reply.size() < 48) FUZZ_CHECK(verdict == NtpVerdict::kNotOurs);
  return 0;
}
