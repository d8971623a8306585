// POSIX side of the log-file seam (platform/log_files.h). A name is looked at
// with stat before it is opened, so a FIFO or a device is never opened at all
// (opening a FIFO for reading waits for a writer; opening a terminal can make
// it the controlling one); every open is O_NONBLOCK and checked again with
// fstat, for a name swapped in between.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/log_files.h"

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

// False with the kind in `reason` when the open descriptor is not a regular file.
bool IsRegular(int fd, std::string& reason) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    reason = Reason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = KindOf(info);
    return false;
  }
  return true;
}

// Writes all of `bytes`; a regular file takes them in one write unless the
// disk is full or a limit is reached, in which case the rest fails too.
bool WriteAll(int fd, const std::string& bytes, std::string& reason) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      reason = Reason(errno);
      return false;
    }
    if (wrote == 0) {
      reason = Reason(ENOSPC);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool CloseChecked(int fd, std::string& reason) {
  if (close(fd) == 0) return true;
  reason = Reason(errno);
  return false;
}

}  // namespace

LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& reason) {
  text.clear();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return LogFileResult::kMissing;
    reason = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = KindOf(info);
    return LogFileResult::kNotAFile;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LogFileResult::kMissing;
    reason = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!IsRegular(fd, reason)) {
    close(fd);
    return LogFileResult::kNotAFile;
  }
  LogFileResult result = LogFileResult::kDone;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = Reason(errno);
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

LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes,
                              std::string& reason) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    reason = KindOf(info);
    return LogFileResult::kNotAFile;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = Reason(errno);
    return LogFileResult::kFailed;
  }
  if (!IsRegular(fd, reason)) {
    close(fd);
    return LogFileResult::kNotAFile;
  }
  const bool written = WriteAll(fd, bytes, reason);
  std::string closeReason;
  const bool closed = CloseChecked(fd, closeReason);
  if (written && !closed) reason = closeReason;
  return written && closed ? LogFileResult::kDone : LogFileResult::kFailed;
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& reason) {
  // FILE.<pid>.tmp beside the file: the rename stays within one file system.
  // A name left by a run that was killed is skipped, never reused.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) +
                (attempt ? "-" + std::to_string(attempt) : std::string()) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    reason = Reason(errno);
    return LogFileResult::kFailed;
  }
  bool ok = WriteAll(fd, bytes, reason);
  if (ok && fsync(fd) != 0) {
    reason = Reason(errno);
    ok = false;
  }
  std::string closeReason;
  if (!CloseChecked(fd, closeReason) && ok) {
    reason = closeReason;
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    reason = Reason(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok ? LogFileResult::kDone : LogFileResult::kFailed;
}
