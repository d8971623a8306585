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
  if (LoadHeqParams(params)) {
    FUZZ_CHECK(FakeOs().out.find("INI file used: ") != std::string::npos);
  } else {
    // A refused file leaves the record untouched and says why on both streams;
    // standard error may then add where the files were looked for.
    FUZZ_CHECK(memcmp(&params, &before, sizeof params) == 0);
    FUZZ_CHECK(FakeOs().out.find("INI file") != std::string::npos);
    FUZZ_CHECK(FakeOs().err.compare(0, FakeOs().out.size(), FakeOs().out) == 0);
  }
  return 0;
}
