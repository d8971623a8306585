// Access point replies into the sync transport: SyncExchange (send, buffer
// status polls, read, tag check, retries) with every frame answered as the
// input says and a watch whose replies come from the input.
#include "fuzz/support.h"
#include "link/ap_commands.h"
#include "link/sync.h"

namespace {

constexpr int kPollsPerAttempt = 150;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  const int32_t retries = input.ConsumeIntegralInRange(-1, 4);
  const uint8_t expectedTag = input.ConsumeIntegral<uint8_t>();
  FakeAp().watchReplyDelayMs = input.ConsumeIntegralInRange<uint32_t>(0, 3000);
  FakeAp().watch = [&input](const FakeBytes&) {
    std::vector<FakeBytes> replies(input.ConsumeIntegralInRange<size_t>(0, 3));
    for (FakeBytes& reply : replies) reply = FuzzWatchPacket(input);
    return replies;
  };
  FakeAp().respond = [&input](const FakeBytes& frame) { return FuzzApAnswer(input, frame); };

  const bool opened = input.ConsumeIntegral<uint8_t>() != 0;
  if (opened) {
    char path[] = "\\\\.\\COM5";
    RUX_OpenCOM(path, 115200, 30, false, false);
  }
  uint8_t request[kSyncPacketSize] = {0x40};
  uint8_t reply[kSyncPacketSize] = {};
  uint16_t bufferStatus = input.ConsumeIntegral<uint16_t>();
  const bool ok = SyncExchange(bufferStatus, request, reply, retries, expectedTag);

  if (ok) FUZZ_CHECK(ApLastStatus == kApStatusOk);
  // Every wait is bounded: per attempt one send, at most 150 polls and one read.
  const size_t attempts = static_cast<size_t>(retries < 0 ? 1 : retries + 1);
  FUZZ_CHECK(FakeAp().frames.size() <= attempts * (kPollsPerAttempt + 2));
  FUZZ_CHECK(FakeApFramesWithCode(0x32).size() <= attempts * kPollsPerAttempt);
  RUX_CloseCOM();
  return 0;
}
