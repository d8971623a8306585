// The Win32 side's rule for whether standard output is redirected, from what
// GetStdHandle and GetFileType answer: only a character device (the console)
// is not. A null handle is valid and of unknown type, so it counts as
// redirected; an invalid handle (no standard output at all) does not. Kept
// free of Windows headers so the unit tests check the rule natively.
#pragma once

#include <cstdint>

constexpr uint32_t kWin32FileTypeUnknown = 0;  // FILE_TYPE_UNKNOWN
constexpr uint32_t kWin32FileTypeChar = 2;     // FILE_TYPE_CHAR

inline bool StdoutRedirectedFrom(bool handleValid, uint32_t fileType) {
  return handleValid && fileType != kWin32FileTypeChar;
}
