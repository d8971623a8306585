// The setter's command-line options: arguments from the input (split at zero
// bytes) through ParseSetterOptions, then the settings it leaves.
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fuzz/support.h"
#include "tools/setter_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  std::vector<std::string> arguments = {"ORV2SET"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < 32; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  const int count = ParseSetterOptions(static_cast<int>(arguments.size()), argv.data());
  FUZZ_CHECK(count >= 0 && count < static_cast<int>(arguments.size()));
  FUZZ_CHECK(count == 0 || TempoffGiven);
  if (TempoffGiven) FUZZ_CHECK(TempoffValue >= kTempoffMin && TempoffValue <= kTempoffMax);
  FUZZ_CHECK(TzIndex <= kTzIndexMax);
  FUZZ_CHECK(TzoffQuarters >= -96 && TzoffQuarters <= 96);
  // A refusal is said, on both streams; no refusal, no message.
  FUZZ_CHECK(SetterOptionsRefused == (FakeOs().out.find("refused") != std::string::npos));
  FUZZ_CHECK(FakeOs().out == FakeOs().err);
  return 0;
}
