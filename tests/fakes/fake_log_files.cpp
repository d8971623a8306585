/*
 * Fakes the log-file platform calls on the real file system, recording the top-level calls in
 * FakeLogFiles().calls and letting a test make a step fail by setting a reason string. Reads,
 * checks and whole replacements act on files directly. An append goes through OpenForAppend,
 * TryLockForAppend, AppendFileSize, WriteAtEnd, TruncateAppendFile and CloseAppendFile, with the
 * file descriptor as the handle. A lock held by another program is modelled as a moment on the
 * virtual clock, set at open; the lock is free once FakeOs time reaches it.
 */
#include "fake_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fakes/fake_os.h"
#include "platform/log_append_steps.h"
#include "platform/log_files.h"

namespace {

FakeLogFilesState g_state;
// When the lock another program holds (lockHeldMs) is free again.
uint64_t g_lockFreeAt = 0;

// False with the reason in `why` when the name exists and is not a regular file.
bool RegularOrMissing(const std::string& path, std::string& why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A missing name, or a status that cannot be read, passes here and leaves the failure to the
  // open that follows.
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return true;
  if (std::filesystem::is_directory(status)) {
    why = "a folder";
  } else if (std::filesystem::is_fifo(status)) {
    why = "a FIFO";
  } else {
    why = "not a regular file";
  }
  return false;
}

}  // namespace

FakeLogFilesState& FakeLogFiles() { return g_state; }
void FakeLogFilesReset() { g_state = FakeLogFilesState(); }

LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& why) {
  // Logged before any check, so failed calls are recorded too.
  g_state.calls.push_back("read " + path);
  text.clear();
  if (!RegularOrMissing(path, why)) return LogFileResult::kNotAFile;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT) return LogFileResult::kMissing;
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    // Stops once past maxBytes: with maxBytes 10, a 70000-byte file stops after the first
    // 65536-byte chunk.
    if (text.size() > maxBytes) break;
  }
  std::fclose(file);
  if (text.size() > maxBytes) {
    // Cleared so the caller never gets a partial text.
    text.clear();
    return LogFileResult::kTooLarge;
  }
  return LogFileResult::kDone;
}

LogFileResult CheckLogFilePath(const std::string& path, std::string& why) {
  g_state.calls.push_back("check " + path);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    why = "a folder";
    return LogFileResult::kNotAFile;
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name is checked against the current folder.
  const std::string folder = parent.empty() ? "." : parent.string();
  const bool exists = std::filesystem::exists(path, error);
  // An existing file needs read and write access; a new one needs write and search access to its
  // folder.
  if (access(exists ? path.c_str() : folder.c_str(), exists ? R_OK | W_OK : W_OK | X_OK) != 0) {
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}

// ---- The steps of an append (the policy is platform/portable/log_append.cpp)

LogFileResult OpenForAppend(const std::string& path, AppendHandle& file, std::string& why) {
  g_state.calls.push_back("append " + path);
  // The injected failure comes before the file is touched, so nothing is created.
  if (!g_state.appendFails.empty()) {
    why = g_state.appendFails;
    return LogFileResult::kFailed;
  }
  if (!RegularOrMissing(path, why)) return LogFileResult::kNotAFile;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  // The other program's lock lasts lockHeldMs from this open.
  g_lockFreeAt = FakeOs().now + uint64_t{g_state.lockHeldMs} * kFileTimeUnitsPerMs;
  file = fd;
  return LogFileResult::kDone;
}

AppendLock TryLockForAppend(AppendHandle) {
  // With noLocks set, it is reported even while a held lock is modelled.
  if (g_state.noLocks) return AppendLock::kNoLocks;
  return FakeOs().now < g_lockFreeAt ? AppendLock::kHeld : AppendLock::kLocked;
}

void UnlockForAppend(AppendHandle) {}

bool AppendFileSize(AppendHandle file, int64_t& size, std::string& why) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  size = info.st_size;
  return true;
}

bool WriteAtEnd(AppendHandle file, const std::string& bytes, size_t& done, std::string& why) {
  const int fd = static_cast<int>(file);
  const bool stops = !g_state.writeFails.empty();
  // With writeFails set, only the first writeStopsAfter bytes are written before the failure:
  // writeStopsAfter 5 on 12 bytes writes 5 and reports writeFails.
  const size_t wanted = stops ? std::min(bytes.size(), g_state.writeStopsAfter) : bytes.size();
  bool whole = true;
  for (done = 0; done < wanted && whole;) {
    // A real write: a file size limit (RLIMIT_FSIZE) cuts it short as a full disk would.
    const ssize_t wrote = write(fd, bytes.data() + done, wanted - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else {
      // A write that returns 0 is reported as a full disk.
      why = std::strerror(wrote < 0 ? errno : ENOSPC);
      whole = false;
    }
  }
  if (whole && stops) {
    why = g_state.writeFails;
    whole = false;
  }
  // Another program's record lands after our part.
  const std::string& theirs = g_state.appendedMeanwhile;
  // Written after our bytes on every call, even after a failure; if it fails, only why changes,
  // not the result.
  if (!theirs.empty() && write(fd, theirs.data(), theirs.size()) != ssize_t(theirs.size()))
    why = "the other program's append failed";
  return whole;
}

bool TruncateAppendFile(AppendHandle file, int64_t size, std::string& why) {
  // The injected failure leaves the file at its current size.
  if (!g_state.truncateFails.empty()) {
    why = g_state.truncateFails;
    return false;
  }
  if (ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool CloseAppendFile(AppendHandle file, std::string& why) {
  // The descriptor is closed even when closeFails is set; closeFails then overrides any real
  // reason.
  const bool closed = close(static_cast<int>(file)) == 0;
  if (!closed) why = std::strerror(errno);
  if (!g_state.closeFails.empty()) why = g_state.closeFails;
  return closed && g_state.closeFails.empty();
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& why) {
  g_state.calls.push_back("replace " + path);
  if (!g_state.replaceFails.empty()) {
    why = g_state.replaceFails;
    return LogFileResult::kFailed;
  }
  // Writes a side file and renames it over the path, so the path holds either the old content or
  // the new content whole.
  const std::string temporary = path + ".fake.tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  std::error_code error;
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    why = written ? error.message() : "write failed";
    // On failure the side file is removed, and any remove error is left unreported.
    std::filesystem::remove(temporary, error);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}
