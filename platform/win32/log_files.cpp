// Win32 side of the log-file seam (platform/log_files.h). Every open is
// checked with GetFileType: a device name (NUL, CON, COM1) or a pipe opens as
// something that is not a disk file and is closed again unread and unwritten.
#include <windows.h>

#include <string>

#include "platform/log_append_steps.h"
#include "platform/log_files.h"
#include "platform/portable/temporary_name.h"

namespace {

// The system's message for a Win32 error, without its line end and full stop.
std::string Reason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// False with the kind in `why` when the handle is not a disk file.
bool IsDiskFile(HANDLE file, std::string& why) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_CHAR: why = "a device"; return false;
    case FILE_TYPE_PIPE: why = "a pipe"; return false;
    default: why = "not a regular file"; return false;
  }
}

// Writes all of `bytes`, counting in `done` what went out.
bool WriteAll(HANDLE file, const std::string& bytes, size_t& done, std::string& why) {
  done = 0;
  while (done < bytes.size()) {
    const DWORD chunk =
        static_cast<DWORD>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) {
      why = Reason(GetLastError());
      done += wrote;
      return false;
    }
    if (wrote == 0) {
      why = Reason(ERROR_DISK_FULL);
      return false;
    }
    done += wrote;
  }
  return true;
}

bool WriteAll(HANDLE file, const std::string& bytes, std::string& why) {
  size_t done = 0;
  return WriteAll(file, bytes, done, why);
}

// The log's exclusive lock: one byte far past any data a log holds, so that
// it keeps no reader out (Win32 byte-range locks are mandatory).
OVERLAPPED LockRegion() {
  OVERLAPPED region = {};
  region.Offset = 0xFFFFFFFE;
  region.OffsetHigh = 0x7FFFFFFF;
  return region;
}

HANDLE Handle(AppendHandle file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& why) {
  text.clear();
  if (IsFolder(path)) {
    why = "a folder";
    return LogFileResult::kNotAFile;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return LogFileResult::kMissing;
    why = Reason(error);
    return LogFileResult::kFailed;
  }
  if (!IsDiskFile(file, why)) {
    CloseHandle(file);
    return LogFileResult::kNotAFile;
  }
  LogFileResult result = LogFileResult::kDone;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      why = Reason(GetLastError());
      result = LogFileResult::kFailed;
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > maxBytes) {
      result = LogFileResult::kTooLarge;
      break;
    }
  }
  CloseHandle(file);
  if (result != LogFileResult::kDone) text.clear();
  return result;
}

LogFileResult CheckLogFilePath(const std::string& path, std::string& why) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      why = "a folder";
      return LogFileResult::kNotAFile;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      why = Reason(ERROR_ACCESS_DENIED);
      return LogFileResult::kFailed;
    }
    return LogFileResult::kDone;
  }
  // A missing folder or one that may not be looked into; any other answer
  // (a new file, a device name) is left to the append.
  const DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED) {
    why = Reason(error);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}

LogFileResult OpenForAppend(const std::string& path, AppendHandle& file, std::string& why) {
  if (IsFolder(path)) {
    why = "a folder";
    return LogFileResult::kNotAFile;
  }
  // FILE_WRITE_DATA as well, so that a write cut short can be taken back
  // (SetEndOfFile); each write then goes to the end WriteAtEnd finds.
  HANDLE opened = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    why = Reason(GetLastError());
    return LogFileResult::kFailed;
  }
  if (!IsDiskFile(opened, why)) {
    CloseHandle(opened);
    return LogFileResult::kNotAFile;
  }
  file = reinterpret_cast<AppendHandle>(opened);
  return LogFileResult::kDone;
}

AppendLock TryLockForAppend(AppendHandle file) {
  OVERLAPPED region = LockRegion();
  if (LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &region))
    return AppendLock::kLocked;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ||
                 error == ERROR_IO_PENDING
             ? AppendLock::kHeld
             : AppendLock::kNoLocks;
}

void UnlockForAppend(AppendHandle file) {
  OVERLAPPED region = LockRegion();
  UnlockFileEx(Handle(file), 0, 1, 0, &region);
}

bool AppendFileSize(AppendHandle file, int64_t& size, std::string& why) {
  LARGE_INTEGER current = {};
  if (!GetFileSizeEx(Handle(file), &current)) {
    why = Reason(GetLastError());
    return false;
  }
  size = current.QuadPart;
  return true;
}

bool WriteAtEnd(AppendHandle file, const std::string& bytes, size_t& done, std::string& why) {
  done = 0;
  const LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(Handle(file), zero, nullptr, FILE_END)) {
    why = Reason(GetLastError());
    return false;
  }
  return WriteAll(Handle(file), bytes, done, why);
}

bool TruncateAppendFile(AppendHandle file, int64_t size, std::string& why) {
  LARGE_INTEGER position = {};
  position.QuadPart = size;
  if (SetFilePointerEx(Handle(file), position, nullptr, FILE_BEGIN) && SetEndOfFile(Handle(file)))
    return true;
  why = Reason(GetLastError());
  return false;
}

bool CloseAppendFile(AppendHandle file, std::string& why) {
  if (CloseHandle(Handle(file))) return true;
  why = Reason(GetLastError());
  return false;
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& why) {
  // FILE.<process id>.tmp beside the file; a name left by a run that was
  // killed is skipped, never reused.
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary =
        TemporaryNameBeside(path, std::to_string(GetCurrentProcessId()) +
                                      (attempt ? "-" + std::to_string(attempt) : std::string()));
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    why = Reason(error);
    return LogFileResult::kFailed;
  }
  bool ok = WriteAll(file, bytes, why);
  if (ok && !FlushFileBuffers(file)) {
    why = Reason(GetLastError());
    ok = false;
  }
  CloseHandle(file);
  if (ok && !MoveFileExA(temporary.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = Reason(GetLastError());
    ok = false;
  }
  if (!ok) DeleteFileA(temporary.c_str());
  return ok ? LogFileResult::kDone : LogFileResult::kFailed;
}
