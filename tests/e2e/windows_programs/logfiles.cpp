// The Win32 side of the rate log's file seam (platform/log_files.h), run
// under Wine by tests/e2e/wine/test_rate.py in a folder it prepared ("logfiles",
// holding "link.svg", a symbolic link to "precious.txt", and the folder
// "sub"). Prints one "check=value" line per check.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/log_files.h"

namespace {

const char* Name(LogFileResult result) {
  switch (result) {
    case LogFileResult::kDone: return "done";
    case LogFileResult::kMissing: return "missing";
    case LogFileResult::kNotAFile: return "not-a-file";
    case LogFileResult::kTooLarge: return "too-large";
    case LogFileResult::kFailed: return "failed";
    case LogFileResult::kPartlyAppended: return "partly-appended";
  }
  return "?";
}

// Prints a check's result and reason, and clears the reason for the next check.
void Show(const char* check, LogFileResult result, std::string& reason) {
  std::printf("%s=%s%s%s\n", check, Name(result), reason.empty() ? "" : " ", reason.c_str());
  reason.clear();
}

std::string Read(const std::string& path) {
  std::string text, reason;
  ReadWholeLogFile(path, 1000, text, reason);
  return text;
}

// The names in the folder that end in ".tmp".
int TemporaryFiles() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("logfiles\\*.tmp", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 1;
  while (FindNextFileA(search, &found)) ++count;
  FindClose(search);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::string text, reason;
  // Run under a file size limit (SIGXFSZ ignored): an append that comes out
  // short is cut back to the file's size before it.
  if (argc > 1 && std::string(argv[1]) == "short-append") {
    Show("short-append", AppendToLogFile("logfiles\\short.csv", std::string(3000, 'x'), reason),
         reason);
    std::printf("short-left=%s\n", Read("logfiles\\short.csv").c_str());
    return 0;
  }
  Show("read-missing", ReadWholeLogFile("logfiles\\none.csv", 1000, text, reason), reason);
  Show("read-NUL", ReadWholeLogFile("NUL", 1000, text, reason), reason);
  Show("append-NUL", AppendToLogFile("NUL", "x\n", reason), reason);
  Show("read-folder", ReadWholeLogFile("logfiles\\sub", 1000, text, reason), reason);
  Show("append-folder", AppendToLogFile("logfiles\\sub", "x\n", reason), reason);

  Show("append-new", AppendToLogFile("logfiles\\a.csv", "one\n", reason), reason);
  Show("append-again", AppendToLogFile("logfiles\\a.csv", "two\n", reason), reason);
  std::printf("appended=%s", Read("logfiles\\a.csv").c_str());
  Show("read-too-large", ReadWholeLogFile("logfiles\\a.csv", 7, text, reason), reason);

  Show("replace-new", ReplaceFileWhole("logfiles\\p.svg", "old\n", reason), reason);
  Show("replace-existing", ReplaceFileWhole("logfiles\\p.svg", "new\n", reason), reason);
  std::printf("replaced=%s", Read("logfiles\\p.svg").c_str());
  Show("replace-link", ReplaceFileWhole("logfiles\\link.svg", "plot\n", reason), reason);
  const LogFileResult onFolder = ReplaceFileWhole("logfiles\\sub", "plot\n", reason);
  std::printf("replace-folder=%s\n", Name(onFolder));
  reason.clear();
  std::printf("temporary-files=%d\n", TemporaryFiles());

  Show("check-new", CheckLogFilePath("logfiles\\new.csv", reason), reason);
  Show("check-existing", CheckLogFilePath("logfiles\\a.csv", reason), reason);
  Show("check-folder", CheckLogFilePath("logfiles\\sub", reason), reason);
  std::printf("check-missing-folder=%s\n", Name(CheckLogFilePath("logfiles\\none\\x.csv", reason)));
  reason.clear();
  Show("check-NUL", CheckLogFilePath("NUL", reason), reason);

  // Another run holding the log's lock keeps an append out, for a bounded time.
  HANDLE holder = CreateFileA("logfiles\\a.csv", FILE_APPEND_DATA | FILE_WRITE_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED region = {};
  region.Offset = 0xFFFFFFFE;
  region.OffsetHigh = 0x7FFFFFFF;
  const bool held =
      LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region);
  std::printf("lock-held=%s\n", held ? "yes" : "no");
  Show("append-while-locked", AppendToLogFile("logfiles\\a.csv", "three\n", reason), reason);
  UnlockFileEx(holder, 0, 1, 0, &region);
  CloseHandle(holder);
  Show("append-after-lock", AppendToLogFile("logfiles\\a.csv", "four\n", reason), reason);
  std::printf("appended-after-lock=%s", Read("logfiles\\a.csv").c_str());
  return 0;
}
