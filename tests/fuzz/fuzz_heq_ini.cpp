// The INI text and its numbers: ORV2PARAM's file, under one of the names it
// looks for, with text from the input, read through the in-memory profile
// files (which follow the system's reading rules).
#include <cstring>
#include <string>

#include "fakes/fake_os.h"
#include "fakes/fake_profile.h"
#include "fuzz/support.h"
#include "tools/heq_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  static const char* const kNames[] = {"\\ORV2PARAM.INI", "\\orv1param.ini", "\\TAMB5PARAM.INI"};
  const char* name = kNames[input.ConsumeIntegralInRange(0, 2)];
  if (input.ConsumeIntegralInRange(0, 7) == 0)
    FakeProfile().currentDirectory = "C:\\" + input.ConsumeRandomLengthString(1100);
  FakeProfileWriteFile(FakeProfilePath(name), input.ConsumeRemainingBytesAsString());

  HeqParams params;
  memset(&params, 0xA5, sizeof params);
  HeqParams before = params;
  HeqIniReading reading;
  std::string why;
  if (LoadHeqParams("", params, reading, why)) {
    FUZZ_CHECK(!reading.path.empty() && why.empty());
  } else {
    // A refused file leaves the record untouched and says why.
    FUZZ_CHECK(memcmp(&params, &before, sizeof params) == 0);
    FUZZ_CHECK(why.find("INI file") != std::string::npos);
  }
  // Reading the file prints nothing: the tool prints what comes back.
  FUZZ_CHECK(FakeOs().out.empty() && FakeOs().err.empty());
  return 0;
}
