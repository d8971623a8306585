// The INI text and its numbers through the POSIX side of the seam: the input
// is written as a real file in a private directory (the current directory of
// the fuzzer), found there without regard to letter case, read and parsed by
// the real profile readers, and loaded by ORV2PARAM's INI step. The last byte
// picks the file's name; the rest is the text. The fuzzer changes its
// directory, so give it corpus and artifact paths that are absolute.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "platform/os.h"
#include "tools/heq_ini.h"

namespace {

std::string g_out, g_err;
char g_directory[] = "/tmp/orv-fuzz-ini-XXXXXX";

const char* const kNames[] = {"ORV2PARAM.INI", "orv2param.ini", "Orv1Param.Ini", "TAMB5PARAM.INI"};

void RemoveFiles() {
  for (const char* name : kNames) unlink(name);
}

void RemovePrivateDirectory() {
  RemoveFiles();
  rmdir(g_directory);
}

void EnterPrivateDirectory() {
  static const bool done = [] {
    if (mkdtemp(g_directory) == nullptr || chdir(g_directory) != 0) abort();
    atexit(RemovePrivateDirectory);
    return true;
  }();
  (void)done;
  RemoveFiles();
}

}  // namespace

// The console, captured: reading the file must print nothing.
void OsWriteStdout(const char* text, size_t length) { g_out.append(text, length); }
void OsWriteStderr(const char* text, size_t length) { g_err.append(text, length); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EnterPrivateDirectory();
  g_out.clear();
  g_err.clear();
  FILE* file = fopen(kNames[data[size - 1] % 4], "wb");
  if (file == nullptr) abort();
  if (size > 1 && fwrite(data, 1, size - 1, file) != size - 1) abort();
  fclose(file);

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
  FUZZ_CHECK(g_out.empty() && g_err.empty());
  return 0;
}
