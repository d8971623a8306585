// POSIX side of the log-file seam (platform/log_files.h). A name is looked at
// with stat before it is opened, so a FIFO or a device is never opened at all
// (opening a FIFO for reading waits for a writer; opening a terminal can make
// it the controlling one); every open is O_NONBLOCK and checked again with
// fstat, for a name swapped in between.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/log_append_steps.h"
#include "platform/log_files.h"
#include "platform/portable/temporary_name.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

// What a file that is not a regular one is, for the message.
std::string KindOf(const struct stat& info) {
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a terminal or other character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

// False with the kind in `why` when the open descriptor is not a regular file.
bool IsRegular(int fd, std::string& why) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    why = Reason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = KindOf(info);
    return false;
  }
  return true;
}

// Writes all of `bytes`, counting in `done` what went out; a regular file
// takes them in one write unless the disk is full or a limit is reached, in
// which case the rest fails too.
bool WriteAll(int fd, const std::string& bytes, size_t& done, std::string& why) {
  done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      why = Reason(errno);
      return false;
    }
    if (wrote == 0) {
      why = Reason(ENOSPC);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes, std::string& why) {
  size_t done = 0;
  return WriteAll(fd, bytes, done, why);
}

bool CloseChecked(int fd, std::string& why) {
  if (close(fd) == 0) return true;
  why = Reason(errno);
  return false;
}

}  // namespace

LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& why) {
  text.clear();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return LogFileResult::kMissing;
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    why = KindOf(info);
    return LogFileResult::kNotAFile;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LogFileResult::kMissing;
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!IsRegular(fd, why)) {
    close(fd);
    return LogFileResult::kNotAFile;
  }
  LogFileResult result = LogFileResult::kDone;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = Reason(errno);
      result = LogFileResult::kFailed;
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > maxBytes) {
      result = LogFileResult::kTooLarge;
      break;
    }
  }
  close(fd);
  if (result != LogFileResult::kDone) text.clear();
  return result;
}

LogFileResult CheckLogFilePath(const std::string& path, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      why = KindOf(info);
      return LogFileResult::kNotAFile;
    }
    if (!S_ISREG(info.st_mode)) return LogFileResult::kDone;
    // The effective user's rights, as the append's open will have them.
    if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
      why = Reason(errno);
      return LogFileResult::kFailed;
    }
    return LogFileResult::kDone;
  }
  if (errno != ENOENT) {
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  // A new log: its folder must exist and take a new file.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}

LogFileResult OpenForAppend(const std::string& path, AppendHandle& file, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    why = KindOf(info);
    return LogFileResult::kNotAFile;
  }
  // O_APPEND: every write goes to the end as it is at the time of the write.
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!IsRegular(fd, why)) {
    close(fd);
    return LogFileResult::kNotAFile;
  }
  file = fd;
  return LogFileResult::kDone;
}

AppendLock TryLockForAppend(AppendHandle file) {
  for (;;) {
    if (flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return AppendLock::kLocked;
    if (errno == EINTR) continue;
    // No locks here (ENOLCK, EINVAL): appended unlocked.
    return errno == EWOULDBLOCK ? AppendLock::kHeld : AppendLock::kNoLocks;
  }
}

void UnlockForAppend(AppendHandle file) { flock(static_cast<int>(file), LOCK_UN); }

bool AppendFileSize(AppendHandle file, int64_t& size, std::string& why) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) {
    why = Reason(errno);
    return false;
  }
  size = info.st_size;
  return true;
}

bool WriteAtEnd(AppendHandle file, const std::string& bytes, size_t& done, std::string& why) {
  return WriteAll(static_cast<int>(file), bytes, done, why);
}

bool TruncateAppendFile(AppendHandle file, int64_t size, std::string& why) {
  if (ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0) return true;
  why = Reason(errno);
  return false;
}

bool CloseAppendFile(AppendHandle file, std::string& why) {
  return CloseChecked(static_cast<int>(file), why);
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& why) {
  // FILE.<pid>.tmp beside the file: the rename stays within one file system.
  // A name left by a run that was killed is skipped, never reused.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameBeside(
        path, std::to_string(getpid()) + (attempt ? "-" + std::to_string(attempt) : std::string()));
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = Reason(errno);
    return LogFileResult::kFailed;
  }
  // The new file keeps the mode of the one it replaces (a plot kept private
  // stays private); a symbolic link replaced has no mode of its own to keep.
  struct stat old;
  bool ok = true;
  if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      fchmod(fd, old.st_mode & 07777) != 0) {
    why = Reason(errno);
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes, why);
  if (ok && fsync(fd) != 0) {
    why = Reason(errno);
    ok = false;
  }
  std::string closeReason;
  if (!CloseChecked(fd, closeReason) && ok) {
    why = closeReason;
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    why = Reason(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok ? LogFileResult::kDone : LogFileResult::kFailed;
}
