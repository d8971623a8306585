// The seam for the files the rate log keeps: the log, read whole and only
// ever appended to, and its plot, replaced whole. platform/posix/log_files.cpp
// and platform/win32/log_files.cpp implement it; tests/fakes/fake_log_files.cpp
// stands in for both in the unit tests (real files, failures on demand). The
// append is one policy for every system, platform/portable/log_append.cpp,
// over steps each side takes its own way (platform/log_append_steps.h).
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
  kMissing,   // ReadWholeLogFile: no such file; it reads as empty
  kNotAFile,  // not a regular file: `why` says what it is ("a FIFO")
  kTooLarge,  // ReadWholeLogFile: more than maxBytes; `text` is empty
  kFailed,    // the system refused: `why` is its message; nothing was written
  // AppendToLogFile: the write failed and part of it may stay in the file
  // (cutting it back failed too): `why` says what stays and why
  kPartlyAppended,
};

// The whole file into `text` (empty unless kDone).
LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& why);

// Appends `bytes` in one write at the file's end as it is at the time of the
// write, so records of programs appending at once never mix (POSIX O_APPEND;
// on Windows the end found under the lock). Creates the file when it is
// missing. Each append holds the file's exclusive lock (flock; LockFileEx on
// Windows), waiting for another's at most 2 s, so a write that comes out
// short (a full disk, a file size limit) is cut back to the size the file
// had before it, and no record of another run is ever cut: kFailed then
// means the file is as it was.
LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes, std::string& why);

// Whether a log can be appended to at `path`, told without opening or
// creating anything, so that a run can refuse the name before it starts:
// kNotAFile (`why` "a folder") for a folder; kFailed with the system's
// reason when the folder it names does not exist, or the file or, for a new
// one, its folder may not be written; otherwise kDone (a name that is not a
// regular file is refused by the append, without waiting on it).
LogFileResult CheckLogFilePath(const std::string& path, std::string& why);

// Writes `bytes` to a new file in the same folder (a shorter temporary name
// where the usual one would pass the name limit), then renames it over
// `path`: a symbolic link named `path` is replaced, never written through,
// a regular file's mode is kept (POSIX), and a write that fails (a full
// disk) leaves the old file whole and no temporary file behind.
LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes, std::string& why);
