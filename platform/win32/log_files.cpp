// Win32 side of the log-file seam (platform/log_files.h). Every open is
// checked with GetFileType: a device name (NUL, CON, COM1) or a pipe opens as
// something that is not a disk file and is closed again unread and unwritten.
#include <windows.h>

#include <string>

#include "platform/log_files.h"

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

// False with the kind in `reason` when the handle is not a disk file.
bool IsDiskFile(HANDLE file, std::string& reason) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_CHAR: reason = "a device"; return false;
    case FILE_TYPE_PIPE: reason = "a pipe"; return false;
    default: reason = "not a regular file"; return false;
  }
}

bool WriteAll(HANDLE file, const std::string& bytes, std::string& reason) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) {
      reason = Reason(GetLastError());
      return false;
    }
    if (wrote == 0) {
      reason = Reason(ERROR_DISK_FULL);
      return false;
    }
    done += wrote;
  }
  return true;
}

}  // namespace

LogFileResult ReadWholeLogFile(const std::string& path, size_t maxBytes, std::string& text,
                               std::string& reason) {
  text.clear();
  if (IsFolder(path)) {
    reason = "a folder";
    return LogFileResult::kNotAFile;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return LogFileResult::kMissing;
    reason = Reason(error);
    return LogFileResult::kFailed;
  }
  if (!IsDiskFile(file, reason)) {
    CloseHandle(file);
    return LogFileResult::kNotAFile;
  }
  LogFileResult result = LogFileResult::kDone;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      reason = Reason(GetLastError());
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

LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes,
                              std::string& reason) {
  if (IsFolder(path)) {
    reason = "a folder";
    return LogFileResult::kNotAFile;
  }
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = Reason(GetLastError());
    return LogFileResult::kFailed;
  }
  if (!IsDiskFile(file, reason)) {
    CloseHandle(file);
    return LogFileResult::kNotAFile;
  }
  const bool written = WriteAll(file, bytes, reason);
  CloseHandle(file);
  return written ? LogFileResult::kDone : LogFileResult::kFailed;
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& reason) {
  // FILE.<process id>.tmp beside the file; a name left by a run that was
  // killed is skipped, never reused.
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path + "." + std::to_string(GetCurrentProcessId()) +
                (attempt ? "-" + std::to_string(attempt) : std::string()) + ".tmp";
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    reason = Reason(error);
    return LogFileResult::kFailed;
  }
  bool ok = WriteAll(file, bytes, reason);
  if (ok && !FlushFileBuffers(file)) {
    reason = Reason(GetLastError());
    ok = false;
  }
  CloseHandle(file);
  if (ok && !MoveFileExA(temporary.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    reason = Reason(GetLastError());
    ok = false;
  }
  if (!ok) DeleteFileA(temporary.c_str());
  return ok ? LogFileResult::kDone : LogFileResult::kFailed;
}
