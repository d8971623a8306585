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

// The log's exclusive lock (flock), which every append of these programs
// holds from before it looks at the file's size until after a short write is
// cut back. Another run holds it only for one write, so the wait is short and
// bounded; a file system without locks is appended to unlocked.
constexpr int kLockWaitMs = 2000;
constexpr int kLockPollMs = 10;

bool LockExclusive(int fd, bool& locked, std::string& why) {
  locked = false;
  for (int waited = 0;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;  // no locks here (ENOLCK, EINVAL): unlocked
    if (waited >= kLockWaitMs) {
      why = "another program has held its lock for " + std::to_string(kLockWaitMs / 1000) + " s";
      return false;
    }
    usleep(kLockPollMs * 1000);
    waited += kLockPollMs;
  }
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

LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    why = KindOf(info);
    return LogFileResult::kNotAFile;
  }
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
  bool locked = false;
  if (!LockExclusive(fd, locked, why)) {
    close(fd);
    return LogFileResult::kFailed;
  }
  // O_APPEND writes at the end, which is the size now: under the lock no
  // other run of ours appends in between.
  struct stat before;
  if (fstat(fd, &before) != 0) {
    why = Reason(errno);
    close(fd);
    return LogFileResult::kFailed;
  }
  size_t done = 0;
  const bool written = WriteAll(fd, bytes, done, why);
  LogFileResult result = written ? LogFileResult::kDone : LogFileResult::kFailed;
  // A write cut short (a full disk, a file size limit) is taken back, so that
  // no half record stays to be skipped by every later reading. Without the
  // lock only a file that holds nothing after our part is cut.
  if (!written && done > 0) {
    struct stat after;
    const bool onlyOurs = locked || (fstat(fd, &after) == 0 &&
                                     after.st_size == before.st_size + static_cast<off_t>(done));
    const int cutError = !onlyOurs ? 0 : ftruncate(fd, before.st_size) == 0 ? 0 : errno;
    if (!onlyOurs || cutError != 0) {
      why += "; " + std::to_string(done) + " bytes of it stay in the file (" +
             (onlyOurs ? "cutting them off failed: " + Reason(cutError)
                       : std::string("another program appended after them")) +
             ")";
      result = LogFileResult::kPartlyAppended;
    }
  }
  std::string closeReason;
  const bool closed = CloseChecked(fd, closeReason);  // also lets the lock go
  if (result == LogFileResult::kDone && !closed) {
    // A file system that reports a write's failure only now: what was
    // written may be in the file or not.
    why = "closing it failed: " + closeReason + "; the record may or may not be in it";
    result = LogFileResult::kPartlyAppended;
  }
  return result;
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
