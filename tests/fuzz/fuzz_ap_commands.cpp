// Access point replies into the command layer: a run of RUX_ operations in an
// order the input picks, each frame answered as the input says (whole replies
// with any status and data, short or overlong bytes, silence), and a port list
// the input fills for discovery.
#include <string>
#include <vector>

#include "fakes/fake_ports.h"
#include "fuzz/support.h"
#include "link/ap_commands.h"
#include "link/rux.h"
#include "link/sync.h"

namespace {

bool RunOperation(FuzzedDataProvider& input) {
  uint16_t status16 = 0;
  uint32_t word = 0;
  uint8_t packet[kSyncPacketSize] = {};
  switch (input.ConsumeIntegralInRange<int>(0, 20)) {
    case 0: {
      std::string path = "\\\\.\\COM" + std::to_string(input.ConsumeIntegral<uint8_t>());
      return RUX_OpenCOM(input.ConsumeBool() ? &path[0] : nullptr, 115200, 30, false, false);
    }
    case 1: RUX_CloseCOM(); return false;
    case 2: return RUX_Reset();
    case 3: return RUX_GetStatus(status16);
    case 4: return RUX_ZEL_SetID(input.ConsumeIntegral<uint32_t>());
    case 5: return RUX_ZEL_GetID(word);
    case 6: return RUX_ZEL_Start();
    case 7: return RUX_ZEL_Stop();
    case 8: return RUX_ZEL_SetHeartrate(input.ConsumeIntegral<uint16_t>());
    case 9: return RUX_SPL_Start();
    case 10: return RUX_SPL_Stop();
    case 11: return RUX_SPL_GetData(word);
    case 12: return RUX_WBSL_Start();
    case 13: return RUX_WBSL_Stop();
    case 14: return RUX_WBSL_GetStatus(word);
    case 15: return RUX_WBSL_GetPacketStatus(word);
    case 16: {
      std::vector<uint8_t> data = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 100));
      const int32_t length = input.ConsumeBool() ? -input.ConsumeIntegralInRange(1, 3)
                                                 : static_cast<int32_t>(data.size());
      uint32_t sent = 0;
      return RUX_WBSL_Send_Data(data.empty() ? nullptr : data.data(), length, sent);
    }
    case 17: return RUX_SYNC_Start();
    case 18: return RUX_SYNC_GetBufferStatus(status16);
    case 19: return RUX_SYNC_ReadBuffer(packet);
    default: {
      uint8_t port = 0;
      const bool found = RUX_GetCOM(port);
      // Only a port listed with the access point's description may be chosen.
      if (found) {
        bool listed = false;
        for (const auto& entry : FakePorts().ports)
          listed = listed || (entry.first == port && entry.second == kFakeAccessPointDescription);
        FUZZ_CHECK(listed);
      }
      return false;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  const int ports = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < ports; ++i) {
    const uint32_t number = input.ConsumeIntegral<uint32_t>();
    FakePorts().ports.emplace_back(number, input.ConsumeBool()
                                               ? kFakeAccessPointDescription
                                               : input.ConsumeRandomLengthString(60));
  }
  FakeAp().respond = [&input](const FakeBytes& frame) { return FuzzApAnswer(input, frame); };

  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    const bool ok = RunOperation(input);
    // An operation reports success only on a whole reply with status 6.
    if (ok) FUZZ_CHECK(ApLastStatus == kApStatusOk);
    // The link's idea of the port is the channel's.
    FUZZ_CHECK(ApPortOpen == FakeAp().open);
  }
  RUX_CloseCOM();
  return 0;
}
