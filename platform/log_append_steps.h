// The steps of an append to the rate log as each side of the seam takes them
// (platform/posix/log_files.cpp, platform/win32/log_files.cpp; the unit
// tests' tests/fakes/fake_log_files.cpp). What is done with them (the lock,
// the size noted before the write, a short write cut back, never a record of
// another program cut) is written once, in AppendToLogFile
// (platform/portable/log_append.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/log_files.h"

// A file open for appending: the side's own handle (a descriptor, a HANDLE).
using AppendHandle = std::intptr_t;

// Opens `path` for appending, creating it when missing: kDone with `file`
// set. kNotAFile, with what it is in `why`, for a name that is no regular
// file (a folder, a FIFO, a device), which is never waited on; kFailed with
// the system's reason.
LogFileResult OpenForAppend(const std::string& path, AppendHandle& file, std::string& why);

enum class AppendLock {
  kLocked,   // this handle holds the file's exclusive lock
  kHeld,     // another holds it: try again later
  kNoLocks,  // the file system has no locks: append unlocked
};

// Takes the file's exclusive lock if it is free, without waiting.
AppendLock TryLockForAppend(AppendHandle file);
void UnlockForAppend(AppendHandle file);

// The file's size in bytes.
bool AppendFileSize(AppendHandle file, int64_t& size, std::string& why);

// Writes all of `bytes` at the file's end, counting in `done` what went out;
// false with the system's reason when a write failed or took nothing (a full
// disk, a file size limit).
bool WriteAtEnd(AppendHandle file, const std::string& bytes, size_t& done, std::string& why);

// Cuts the file back to `size` bytes.
bool TruncateAppendFile(AppendHandle file, int64_t size, std::string& why);

// Closes the file; false with the system's reason when the close itself
// reports a failure (a file system that reports a write's failure only now).
bool CloseAppendFile(AppendHandle file, std::string& why);
