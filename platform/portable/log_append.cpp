// AppendToLogFile (platform/log_files.h) over the side's steps
// (platform/log_append_steps.h): the same policy on every system, and the one
// the unit tests run on their double of the steps.
#include <string>

#include "platform/log_append_steps.h"
#include "platform/log_files.h"
#include "platform/os.h"

namespace {

// The log's exclusive lock, which every append of these programs holds from
// before it looks at the file's size until after a short write is cut back.
// Another run holds it only for one write, so the wait is short and bounded;
// a file system without locks is appended to unlocked.
constexpr uint32_t kLockWaitMs = 2000;
constexpr uint32_t kLockPollMs = 10;

bool LockExclusive(AppendHandle file, bool& locked, std::string& why) {
  for (uint32_t waited = 0;; waited += kLockPollMs) {
    switch (TryLockForAppend(file)) {
      case AppendLock::kLocked: locked = true; return true;
      case AppendLock::kNoLocks: locked = false; return true;
      case AppendLock::kHeld: break;
    }
    if (waited >= kLockWaitMs) {
      why = "another program has held its lock for " + std::to_string(kLockWaitMs / 1000) + " s";
      return false;
    }
    OsPause(kLockPollMs);
  }
}

// After a write that failed with `done` bytes out: cuts them off again, so
// that no half record stays to be skipped by every later reading. Without
// the lock only a file that holds nothing after our part is cut. kFailed
// when the file is as it was; else kPartlyAppended, with what stays and why
// added to `why`.
LogFileResult TakeBack(AppendHandle file, bool locked, int64_t before, size_t done,
                       std::string& why) {
  if (done == 0) return LogFileResult::kFailed;
  const int64_t ours = before + static_cast<int64_t>(done);
  int64_t after = 0;
  std::string unused;
  const bool onlyOurs = locked || (AppendFileSize(file, after, unused) && after == ours);
  std::string cutWhy;
  if (onlyOurs && TruncateAppendFile(file, before, cutWhy)) return LogFileResult::kFailed;
  why += "; " + std::to_string(done) + " bytes of it stay in the file (" +
         (onlyOurs ? "cutting them off failed: " + cutWhy
                   : std::string("another program appended after them")) +
         ")";
  return LogFileResult::kPartlyAppended;
}

}  // namespace

LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes, std::string& why) {
  AppendHandle file = 0;
  const LogFileResult opened = OpenForAppend(path, file, why);
  if (opened != LogFileResult::kDone) return opened;
  bool locked = false;
  std::string closeWhy;
  if (!LockExclusive(file, locked, why)) {
    CloseAppendFile(file, closeWhy);
    return LogFileResult::kFailed;
  }
  // The write goes to the end, which is the size now: under the lock no
  // other run of ours appends in between.
  int64_t before = 0;
  LogFileResult result = LogFileResult::kDone;
  size_t done = 0;
  if (!AppendFileSize(file, before, why)) {
    result = LogFileResult::kFailed;
  } else if (!WriteAtEnd(file, bytes, done, why)) {
    result = TakeBack(file, locked, before, done, why);
  }
  if (locked) UnlockForAppend(file);
  if (!CloseAppendFile(file, closeWhy) && result == LogFileResult::kDone) {
    // What was written may be in the file or not.
    why = "closing it failed: " + closeWhy + "; the record may or may not be in it";
    result = LogFileResult::kPartlyAppended;
  }
  return result;
}
