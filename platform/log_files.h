// The seam for the files the rate log keeps: the log, read whole and only
// ever appended to, and its plot, replaced whole. platform/posix/log_files.cpp
// and platform/win32/log_files.cpp implement it; tests/fakes/fake_log_files.cpp
// stands in for both in the unit tests (real files, failures on demand).
//
// Paths are as the user gave them; a symbolic link to the log is followed.
// Nothing here waits on anything but the file system: a name that is not a
// regular file (a FIFO, a terminal, a device such as NUL or COM1, a folder)
// is refused before it is read or written, never waited on.
#pragma once

#include <cstddef>
#include <string>

enum class LogFileResult {
  kDone,
  kMissing,    // ReadWholeLogFile: no such file; it reads as empty
  kNotAFile,   // not a regular file: `reason` says what it is ("a FIFO")
  kTooLarge,   // ReadWholeLogFile: more than maxBytes; `text` is empty
  kFailed,     // the system refused: `reason` is its message
};

// The whole file into `text` (empty unless kDone).
LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& reason);

// Appends `bytes` in one write at the file's end as it is at the time of the
// write, so records of programs appending at once never mix (POSIX O_APPEND,
// Win32 FILE_APPEND_DATA). Creates the file when it is missing.
LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes,
                              std::string& reason);

// Writes `bytes` to a new file in the same folder, then renames it over
// `path`: a symbolic link named `path` is replaced, never written through,
// and a write that fails (a full disk) leaves the old file whole and no
// temporary file behind.
LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& reason);
