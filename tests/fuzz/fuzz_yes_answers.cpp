// The y/Y answers: ORV2PARAM's three questions answered by standard input
// lines from the input, against a watch that takes the writes or not. The
// tool never writes, stores or resets what the user did not agree to.
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_profile.h"
#include "fuzz/support.h"
#include "sync/requests.h"
#include "tools/tools.h"

namespace {

struct Watch {
  FakeBytes blocks[4];
  bool takesWrites = true;
};

std::vector<FakeBytes> Answer(Watch& watch, const FakeBytes& request) {
  const uint8_t code = request[0];
  if (code >= kRequestGetExtra0 && code <= kRequestGetExtra3) {
    FakeBytes reply = watch.blocks[code - kRequestGetExtra0];
    reply[18] = BlockTag(code - kRequestGetExtra0);
    return {reply};
  }
  if (watch.takesWrites && code == kRequestSetExtra1)
    for (int i = 2; i <= 16; ++i) watch.blocks[1][i] = request[i];
  if (watch.takesWrites && code == kRequestSetExtra2)
    for (int i = 12; i <= 16; ++i) watch.blocks[2][i] = request[i];
  return {};
}

bool IsYes(const std::vector<std::string>& lines, size_t question) {
  return question < lines.size() && !lines[question].empty() &&
         (lines[question][0] == 'y' || lines[question][0] == 'Y');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzListAccessPoint();
  FuzzedDataProvider input(data, size);
  FakeAp().keepLog = false;  // thousands of polls an input, and no look at them
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"),
                       "[heq_info]\nheq_a=1\nheq_b=-2\nheq_c=0x30\nT2_b=7\n");
  Watch watch;
  watch.takesWrites = input.ConsumeBool();
  for (FakeBytes& block : watch.blocks) block = FakeBytes(kSyncPacketSize, 0);
  if (input.ConsumeBool()) watch.blocks[1][4] = 1;  // already holds heq_a
  FakeAp().watch = [&watch](const FakeBytes& request) { return Answer(watch, request); };

  std::vector<std::string> lines;
  std::string text = input.ConsumeRemainingBytesAsString();
  size_t begin = 0;
  while (begin <= text.size() && lines.size() < 8) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  for (const std::string& line : lines) FakeOs().stdinLines.push_back(line);

  const int result = RunHeqParameterTool();
  FUZZ_CHECK(result == 0 || result == -40);
  bool written = false;
  for (const FakeBytes& request : FakeAp().watchRequests) {
    written = written || request[0] == kRequestSetExtra1 || request[0] == kRequestSetExtra2;
    if (request[0] == kRequestSetExtra1 || request[0] == kRequestSetExtra2)
      FUZZ_CHECK(IsYes(lines, 0));
    if (request[0] == kRequestStoreOrReset && request[1] == kActionWriteFlash)
      FUZZ_CHECK(IsYes(lines, 0) && IsYes(lines, 1));
    if (request[0] == kRequestStoreOrReset && request[1] == kActionResetWatch)
      FUZZ_CHECK(IsYes(lines, 0) && IsYes(lines, 1) && IsYes(lines, 2));
  }
  // Never success when the values written did not take.
  if (written && result == 0) FUZZ_CHECK(watch.takesWrites);
  return 0;
}
