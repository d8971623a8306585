// What each real side of the seam adds to the console streams shared in
// platform/stdio/console.cpp: the wait for a byte of standard input (the
// POSIX one polls standard input beside the stop's wake-up pipe, the Win32 one
// reads the C runtime's stream and gives the console control handler its
// moment) and what a failed write to standard output or error means.
#pragma once

enum class StdinByte {
  kByte,     // *byte holds it
  kEnd,      // end of input, or a read that failed
  kStopped,  // a stop was requested before or during the wait
};

StdinByte ReadStdinByte(char* byte);

// After a write to standard output or standard error failed with `error`.
void OnConsoleWriteFailed(int error);
