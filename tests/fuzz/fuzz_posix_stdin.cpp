// The y/Y answers through the POSIX side of the seam: the input is standard
// input (a regular file on descriptor 0), read line by line by the real
// reader, either directly with a small buffer or through ReadYesAnswer.
// The first byte picks the buffer size and the way; the rest is the text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/os.h"
#include "tools/heq_questions.h"

namespace {

// Descriptor 0 becomes a private temporary file once; each input rewrites it.
void PutOnStandardInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    char path[] = "/tmp/orv-fuzz-stdin-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) abort();
    unlink(path);
    close(fd);
    return true;
  }();
  (void)ready;
  if (ftruncate(STDIN_FILENO, 0) != 0) abort();
  if (size != 0 && pwrite(STDIN_FILENO, data, size, 0) != static_cast<ssize_t>(size)) abort();
  // Drops what the stream had buffered from the input before.
  if (fseek(stdin, 0, SEEK_SET) != 0) abort();
  clearerr(stdin);
}

// The lines a reader must see: split at LF, carriage returns left out; a last
// line without its LF counts when it has any byte.
std::vector<std::string> ModelLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  bool any = false;
  for (size_t i = 0; i < size; ++i) {
    any = true;
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
      any = false;
    } else if (data[i] != '\r') {
      line += static_cast<char>(data[i]);
    }
  }
  if (any) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t capacity = 1 + data[0] % 8;
  const bool throughQuestions = (data[0] & 0x80) != 0;
  PutOnStandardInput(data + 1, size - 1);
  const std::vector<std::string> lines = ModelLines(data + 1, size - 1);

  for (const std::string& line : lines) {
    if (throughQuestions) {
      const bool yes = !line.empty() && (line[0] == 'y' || line[0] == 'Y');
      FUZZ_CHECK(ReadYesAnswer() == yes);
      continue;
    }
    char buffer[16];
    memset(buffer, 0x55, sizeof buffer);
    FUZZ_CHECK(OsReadStdinLine(buffer, capacity));
    // The line's start (zero bytes and all), cut to the buffer and terminated
    // inside it; nothing written past it.
    const size_t kept = line.size() < capacity - 1 ? line.size() : capacity - 1;
    FUZZ_CHECK(memcmp(buffer, line.data(), kept) == 0 && buffer[kept] == 0);
    FUZZ_CHECK(buffer[capacity] == 0x55);
  }
  // Then the end of input, every time it is asked.
  char buffer[8];
  FUZZ_CHECK(!OsReadStdinLine(buffer, sizeof buffer));
  FUZZ_CHECK(!ReadYesAnswer());
  return 0;
}
