// The Win32 side's read of standard input from a pipe: a pipe that never
// answers ends the read at a stop requested on another thread, as the console
// control handler requests it (a console event does not end a read of a
// pipe), and answers written to the pipe are read as lines. Run under Wine by
// tests/e2e/wine/test_signals.py: "stdinstop.exe [answers]" starts itself as
// "stdinstop.exe child" with standard input the read end of a pipe made here
// (a pipe of the system's own, as Windows gives a program whose answers are
// piped), writes the answers to it (none: the pipe stays open and silent),
// and the child prints each line read as "line=...", then "stopped" or
// "ended"; "hung" when it did not end.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/portable/stop.h"

namespace {

constexpr DWORD kStopAfterMs = 200;
constexpr DWORD kHangGuardMs = 30000;  // a guard against a hung test, not a measure

DWORD WINAPI RequestStopLater(LPVOID) {
  Sleep(kStopAfterMs);
  RequestStop(StopCause::kSignal, SIGINT);
  return 0;
}

int Child(bool stopLater) {
  OsInstallStopHandlers();
  if (stopLater) CreateThread(nullptr, 0, RequestStopLater, nullptr, 0, nullptr);
  char line[8];
  while (OsReadStdinLine(line, sizeof line)) std::printf("line=%s\n", line);
  std::printf(StopRequested() ? "stopped\n" : "ended\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "child") == 0) return Child(argc == 2);
  const char* answers = argc > 1 ? argv[1] : nullptr;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return 3;
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  char command[MAX_PATH + 16] = "\"";
  GetModuleFileNameA(nullptr, command + 1, MAX_PATH);
  std::strcat(command, answers ? "\" child answered" : "\" child");
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = readEnd;
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &child))
    return 4;
  CloseHandle(readEnd);
  if (answers) {
    // Then the end of input.
    DWORD written = 0;
    WriteFile(writeEnd, answers, static_cast<DWORD>(std::strlen(answers)), &written, nullptr);
    CloseHandle(writeEnd);
    writeEnd = nullptr;
  }
  if (WaitForSingleObject(child.hProcess, kHangGuardMs) == WAIT_TIMEOUT) {
    std::printf("hung\n");
    std::fflush(stdout);
    TerminateProcess(child.hProcess, 9);
    return 2;
  }
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  if (writeEnd) CloseHandle(writeEnd);
  return static_cast<int>(status);
}
