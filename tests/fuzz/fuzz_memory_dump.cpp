// Memory lines into the dump's assembly: ORV2DUMP against a watch that answers
// each request 0x05 with lines the input makes up (indexes inside and outside
// the group asked for, repeats, any data), sometimes none at all.
#include <cstdio>
#include <set>
#include <string>

#include "fakes/fake_os.h"
#include "fuzz/support.h"
#include "sync/requests.h"
#include "tools/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzListAccessPoint();
  FuzzedDataProvider input(data, size);
  FakeAp().keepLog = false;  // thousands of polls an input, and no look at them
  FakeAp().watchReplyDelayMs = input.ConsumeIntegralInRange<uint32_t>(0, 400);
  FakeAp().watch = [&input](const FakeBytes& request) {
    std::vector<FakeBytes> replies(input.ConsumeIntegralInRange<size_t>(0, 10));
    const uint16_t first = ReadLineIndex(request.data());
    for (FakeBytes& reply : replies) {
      reply = FuzzWatchPacket(input);
      // Mostly a line near the group asked for, so whole groups can arrive.
      const uint8_t pick = reply[0];
      if (pick < 0xF0) {
        const uint16_t index = static_cast<uint16_t>(first + pick % 10 - 1);
        reply[1] = static_cast<uint8_t>(index >> 8);
        reply[2] = static_cast<uint8_t>(index);
      }
      reply[0] = kRequestReadMemoryLines;
    }
    return replies;
  };

  const int result = RunMemoryDump();
  FUZZ_CHECK(result == 0 || result == -1);

  // Each printed line names an address of the dump, each address once.
  std::set<unsigned> addresses;
  size_t begin = 0;
  const std::string& out = FakeOs().out;
  while (begin < out.size()) {
    size_t end = out.find('\n', begin);
    if (end == std::string::npos) end = out.size();
    unsigned address = 0;
    if (end - begin == 54 && sscanf(out.c_str() + begin, "%4x: ", &address) == 1) {
      FUZZ_CHECK(address >= MemoryLineAddress(kMemoryFirstLine));
      FUZZ_CHECK(address <
                 MemoryLineAddress(kMemoryFirstLine + kMemoryGroups * kMemoryLinesPerGroup));
      FUZZ_CHECK(addresses.insert(address).second);
    }
    begin = end + 1;
  }
  if (result == 0)
    FUZZ_CHECK(addresses.size() == kMemoryGroups * kMemoryLinesPerGroup);
  else
    FUZZ_CHECK(FakeOs().err.find("Memory dump incomplete!") != std::string::npos);
  return 0;
}
