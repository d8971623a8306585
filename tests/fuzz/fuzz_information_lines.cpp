// Sync replies into the information lines: the five blocks as the watch sends
// them, printed by both tools' lines (with the month name from the locale,
// which may fail), and the HEQ fields read from extra1 and extra2.
#include <cstring>

#include "fakes/fake_os.h"
#include "fuzz/support.h"
#include "sync/requests.h"
#include "tools/heq_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  FakeOs().localeFails = input.ConsumeBool();
  FakeBytes blocks[kBlockCount];
  for (FakeBytes& block : blocks) block = FuzzWatchPacket(input);

  PrintExtra0Line(blocks[0].data());
  PrintExtra1Line(blocks[1].data());
  PrintExtra2Line(blocks[2].data());
  PrintExtra3LineAccuracyReader(blocks[3].data());
  PrintExtra3LineHeqTool(blocks[3].data());
  PrintExtra4Line(blocks[4].data());
  // One line each, whatever the bytes.
  size_t lines = 0;
  for (char c : FakeOs().out) lines += c == '\n';
  FUZZ_CHECK(lines == 6);
  FUZZ_CHECK(FakeOs().out.find('\0') == std::string::npos);

  char month[kMonthNameSize];
  FillMonthName(blocks[3][14], month);
  FUZZ_CHECK(memchr(month, '\0', sizeof month) != nullptr && month[0] != '\0');

  HeqParams params{};
  FillHeqFromReplies(blocks[1].data(), blocks[2].data(), params);
  // The fields read are the fields a read-back of them matches.
  FUZZ_CHECK(HeqExtra1Matches(blocks[1].data(), params));
  FUZZ_CHECK(HeqExtra2Matches(blocks[2].data(), params));
  return 0;
}
