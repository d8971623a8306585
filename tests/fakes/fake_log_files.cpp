#include "fake_log_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/log_files.h"

namespace {

FakeLogFilesState g_state;

// False with the reason in `why` when the name exists and is not a regular file.
bool RegularOrMissing(const std::string& path, std::string& why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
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
    if (text.size() > maxBytes) break;
  }
  std::fclose(file);
  if (text.size() > maxBytes) {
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
  const std::string folder = parent.empty() ? "." : parent.string();
  const bool exists = std::filesystem::exists(path, error);
  if (access(exists ? path.c_str() : folder.c_str(), exists ? R_OK | W_OK : W_OK | X_OK) != 0) {
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}

LogFileResult AppendToLogFile(const std::string& path, const std::string& bytes, std::string& why) {
  g_state.calls.push_back("append " + path);
  if (!g_state.appendFails.empty()) {
    why = g_state.appendFails;
    return LogFileResult::kFailed;
  }
  if (!RegularOrMissing(path, why)) return LogFileResult::kNotAFile;
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) {
    why = std::strerror(errno);
    return LogFileResult::kFailed;
  }
  if (!g_state.appendLeavesPart.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size() / 2, file);
    std::fclose(file);
    why = g_state.appendLeavesPart;
    return LogFileResult::kPartlyAppended;
  }
  std::error_code error;
  const uintmax_t before = std::filesystem::file_size(path, error);
  // Unbuffered: a short write shows in this call, not in a later flush.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (!written) why = std::strerror(errno);
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) why = std::strerror(errno);
  if (!written && !error) std::filesystem::resize_file(path, before, error);
  return written && closed ? LogFileResult::kDone : LogFileResult::kFailed;
}

LogFileResult ReplaceFileWhole(const std::string& path, const std::string& bytes,
                               std::string& why) {
  g_state.calls.push_back("replace " + path);
  if (!g_state.replaceFails.empty()) {
    why = g_state.replaceFails;
    return LogFileResult::kFailed;
  }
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
    std::filesystem::remove(temporary, error);
    return LogFileResult::kFailed;
  }
  return LogFileResult::kDone;
}
