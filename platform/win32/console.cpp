// Win32 side of what the shared console streams (platform/stdio/console.cpp)
// ask of each side: a byte of standard input, and what a failed write means
// here.
#include <windows.h>

#include <cstdio>

#include "platform/os.h"
#include "platform/portable/stop.h"
#include "platform/stdio/console_side.h"

namespace {

constexpr int kStopHandlerWaits = 20;  // of 10 ms
constexpr uint32_t kPipeLookMs = 20;

enum class PipeLook { kByteWaiting, kEnd, kStopped, kCannotLook };

// A read of a pipe does not end at a console event, and the handler holds the
// event only so long before the system ends the process without the clean
// stop: the pipe is looked at until a byte waits, with the stop in view
// (OsSleep ends at the request).
PipeLook WaitForPipeByte(HANDLE in) {
  for (;;) {
    if (StopRequested()) return PipeLook::kStopped;
    DWORD waiting = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE ? PipeLook::kEnd : PipeLook::kCannotLook;
    if (waiting > 0) return PipeLook::kByteWaiting;
    OsSleep(kPipeLookMs);
  }
}

// The C runtime's stream: a console read, which Ctrl-C ends, a file, or a
// pipe that cannot be looked at.
StdinByte ReadStreamByte(char* byte) {
  const int c = fgetc(stdin);
  if (c == EOF && ferror(stdin)) {
    // A read that failed rather than ended: Ctrl-C aborts a console read
    // before its handler (on a thread of its own) has asked for the stop.
    // Give the handler a moment; OsSleep ends at the request.
    for (int wait = 0; wait < kStopHandlerWaits && !StopRequested(); ++wait) OsSleep(10);
  }
  if (StopRequested()) {
    clearerr(stdin);
    return StdinByte::kStopped;
  }
  if (c == EOF) return StdinByte::kEnd;
  *byte = static_cast<char>(c);
  return StdinByte::kByte;
}

}  // namespace

StdinByte ReadStdinByte(char* byte) {
  if (StopRequested()) return StdinByte::kStopped;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr || GetFileType(in) != FILE_TYPE_PIPE)
    return ReadStreamByte(byte);
  switch (WaitForPipeByte(in)) {
    case PipeLook::kStopped: return StdinByte::kStopped;
    case PipeLook::kEnd: return StdinByte::kEnd;
    case PipeLook::kCannotLook: return ReadStreamByte(byte);
    case PipeLook::kByteWaiting: break;
  }
  // Read past the C runtime, whose buffer would hide what it read ahead from
  // the next look at the pipe.
  DWORD got = 0;
  if (!ReadFile(in, byte, 1, &got, nullptr) || got != 1) return StdinByte::kEnd;
  return StdinByte::kByte;
}

// Windows has no signal for a reader that has gone: the run goes on, and
// what it writes to that stream is lost.
void OnConsoleWriteFailed(int) {}
