// orv2sim: the access point and the watch behind it, on a pseudo-terminal. This file starts
// them, serves the port and the timers from one loop, and ends them on a signal or at the time
// limit.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <unistd.h>

#include "access_point.h"
#include "event_log.h"
#include "frame_parser.h"
#include "options.h"
#include "pty_port.h"
#include "scheduler.h"
#include "watch.h"
#include "watch_clock.h"

namespace {

volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int number) { g_stopSignal = number; }

// Blocks the stop signals except while waiting in ppoll, so none is lost between checks;
// waitMask is the mask to wait with.
void InstallSignals(sigset_t& waitMask) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(number, &action, nullptr);
    sigaddset(&blocked, number);
  }
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&waitMask, number);
}

// Written under a temporary name and renamed, so whoever sees the file reads both lines.
bool WriteReadyFile(const std::string& path, const std::string& slavePath, std::string& why) {
  std::string temp = path + ".tmp." + std::to_string(getpid());
  FILE* file = std::fopen(temp.c_str(), "w");
  bool ok = file != nullptr;
  if (ok) {
    std::fprintf(file, "%d\n%s\n", static_cast<int>(getpid()), slavePath.c_str());
    ok = std::fclose(file) == 0;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
  }
  if (!ok) why = "cannot write " + path;
  return ok;
}

// Everything before the first wait: the log, the watch's clock, the access point and the
// watch, the signals, the port and its link, the ready file. False with the reason in why.
bool Start(const SimOptions& options, int64_t startNs, sigset_t& waitMask, std::string& slavePath,
           std::string& why) {
  tzset();
  prctl(PR_SET_TIMERSLACK, 1UL);  // radio delays of a few ms: wake as close to them as possible
  if (!LogOpen(options.logPath, options.logTime, startNs, why)) return false;
  ClockInit(options.offsetMs, options.offsetHours, options.ratePpm, RealtimeNowNs());
  ApInit(options);
  if (!WatchInit(options, why)) return false;
  InstallSignals(waitMask);
  if (!PtyCreate(options.ptyLink, slavePath, why)) return false;
  LogLine("EVENT start pty=%s link=%s", slavePath.c_str(),
          options.ptyLink.empty() ? "-" : options.ptyLink.c_str());
  WatchLogStart();
  if (!options.readyPath.empty() && !WriteReadyFile(options.readyPath, slavePath, why)) {
    PtyClose();
    return false;
  }
  return true;
}

// A frame start whose bytes stopped coming is dropped, and the frames behind it handled, until
// nothing stale is left; not while a delayed reply holds the access point.
void ExpireStalledInput(int64_t now) {
  while (!ApBusy() && ParserExpire(now)) ApProcessInput();
}

// Reads what the PC sent and hands the frames to the access point.
void ReadPort(int64_t now) {
  // A frame start left hanging before a pause must not swallow the bytes that come now.
  ExpireStalledInput(now);
  uint8_t buffer[4096];
  for (int round = 0; round < 16; ++round) {
    long got = PtyRead(buffer, sizeof buffer);
    if (got <= 0) break;
    ParserFeed(buffer, static_cast<size_t>(got), now);
  }
  ApProcessInput();
}

// One thread serves everything: it waits in ppoll for the PC's bytes, the next timer and a stop
// signal, then runs what is due. Returns the reason it ended as the log names it: "signal", or
// "max-seconds" once endNs has come.
const char* Serve(int64_t endNs, const sigset_t& waitMask) {
  int64_t portQuietUntil = 0;  // after a port error, poll it again only later
  for (;;) {
    if (g_stopSignal) return "signal";
    int64_t now = MonotonicNowNs();
    if (now >= endNs) return "max-seconds";
    int64_t deadline = std::min(endNs, NextTimerDeadline());
    if (!ApBusy()) deadline = std::min(deadline, ParserDeadline());
    bool watchPort = PtyMasterFd() >= 0 && now >= portQuietUntil;
    if (PtyMasterFd() >= 0 && !watchPort) deadline = std::min(deadline, portQuietUntil);
    int64_t wait = std::max<int64_t>(0, deadline - now);
    timespec timeout{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    pollfd fds[1] = {{PtyMasterFd(), POLLIN, 0}};
    int ready = ppoll(fds, watchPort ? 1 : 0, &timeout, &waitMask);
    now = MonotonicNowNs();
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      ReadPort(now);
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      portQuietUntil = now + 10 * kNsPerMs;  // no PC end yet; do not spin
    }
    RunDueTimers(MonotonicNowNs());
    if (!ApBusy()) {
      ApProcessInput();
      ExpireStalledInput(MonotonicNowNs());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int64_t start = MonotonicNowNs();
  SimOptions options;
  std::string why;
  if (!ParseSimOptions(argc, argv, options, why)) {
    std::fprintf(stderr, "orv2sim: %s\n", why.c_str());
    return 2;
  }
  if (options.showHelp) {
    std::fputs(SimOptionsHelp().c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::puts("orv2sim (ORV2 watch tools) " ORV_VERSION);
    return 0;
  }
  sigset_t waitMask;
  std::string slavePath;
  if (!Start(options, start, waitMask, slavePath, why)) {
    std::fprintf(stderr, "orv2sim: %s\n", why.c_str());
    return 2;
  }
  std::fprintf(stderr, "orv2sim: pid %d, port %s%s%s\n", static_cast<int>(getpid()),
               slavePath.c_str(), options.ptyLink.empty() ? "" : " linked at ",
               options.ptyLink.c_str());
  // A newcomer who started it by hand is told that it will not run for good.
  std::fprintf(stderr, "orv2sim: it stops by itself after %g s (--max-seconds S sets another)\n",
               options.maxSeconds);

  const char* reason = Serve(start + static_cast<int64_t>(options.maxSeconds * 1e9), waitMask);
  LogLine("EVENT exit reason=%s", reason);
  WatchLogFinalTruth();
  PtyClose();
  LogClose();
  if (std::strcmp(reason, "max-seconds") == 0)
    std::fprintf(stderr, "orv2sim: stopped after %g s (--max-seconds)\n", options.maxSeconds);
  return 0;
}
