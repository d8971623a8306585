// orv2sim: the access point and the watch behind it, on a pseudo-terminal.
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

// Blocks the stop signals except while waiting in ppoll, so none is lost between checks.
void InstallSignals(sigset_t* wait_mask) {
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
  sigprocmask(SIG_BLOCK, &blocked, wait_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigdelset(wait_mask, number);
}

bool WriteReadyFile(const std::string& path, const std::string& slave_path) {
  std::string temp = path + ".tmp." + std::to_string(getpid());
  FILE* file = std::fopen(temp.c_str(), "w");
  if (!file) return false;
  std::fprintf(file, "%d\n%s\n", static_cast<int>(getpid()), slave_path.c_str());
  bool ok = std::fclose(file) == 0;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Reads what the PC sent and hands the frames to the access point.
void ExpireStalledInput(int64_t now) {
  while (!ApBusy() && ParserExpire(now)) ApProcessInput();
}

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

}  // namespace

int main(int argc, char** argv) {
  int64_t start = MonotonicNowNs();
  SimOptions options;
  std::string error;
  if (!ParseSimOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "orv2sim: %s\n", error.c_str());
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
  tzset();
  prctl(PR_SET_TIMERSLACK, 1UL);  // radio delays of a few ms: wake as close to them as possible
  if (!LogOpen(options.logPath, options.logTime, start)) {
    std::fprintf(stderr, "orv2sim: cannot write the log %s\n", options.logPath.c_str());
    return 2;
  }
  ClockInit(options.offsetMs, options.offsetHours, options.ratePpm, RealtimeNowNs());
  ApInit(options);
  if (!WatchInit(options, error)) {
    std::fprintf(stderr, "orv2sim: %s\n", error.c_str());
    return 2;
  }
  sigset_t wait_mask;
  InstallSignals(&wait_mask);
  std::string slave_path;
  if (!PtyCreate(options.ptyLink, slave_path, error)) {
    std::fprintf(stderr, "orv2sim: %s\n", error.c_str());
    return 2;
  }
  LogLine("EVENT start pty=%s link=%s", slave_path.c_str(),
          options.ptyLink.empty() ? "-" : options.ptyLink.c_str());
  WatchLogStart();
  if (!options.readyPath.empty() && !WriteReadyFile(options.readyPath, slave_path)) {
    std::fprintf(stderr, "orv2sim: cannot write %s\n", options.readyPath.c_str());
    PtyClose();
    return 2;
  }
  std::fprintf(stderr, "orv2sim: pid %d, port %s%s%s\n", static_cast<int>(getpid()),
               slave_path.c_str(), options.ptyLink.empty() ? "" : " linked at ",
               options.ptyLink.c_str());
  // A newcomer who started it by hand is told that it will not run for good.
  std::fprintf(stderr, "orv2sim: it stops by itself after %g s (--max-seconds S sets another)\n",
               options.maxSeconds);

  int64_t end = start + static_cast<int64_t>(options.maxSeconds * 1e9);
  int64_t port_quiet_until = 0;  // after a port error, poll it again only later
  const char* reason = "max-seconds";
  for (;;) {
    if (g_stopSignal) {
      reason = "signal";
      break;
    }
    int64_t now = MonotonicNowNs();
    if (now >= end) break;
    int64_t deadline = std::min(end, NextTimerDeadline());
    if (!ApBusy()) deadline = std::min(deadline, ParserDeadline());
    bool watch_port = PtyMasterFd() >= 0 && now >= port_quiet_until;
    if (PtyMasterFd() >= 0 && !watch_port) deadline = std::min(deadline, port_quiet_until);
    int64_t wait = std::max<int64_t>(0, deadline - now);
    timespec timeout{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    pollfd fds[1] = {{PtyMasterFd(), POLLIN, 0}};
    int ready = ppoll(fds, watch_port ? 1 : 0, &timeout, &wait_mask);
    now = MonotonicNowNs();
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      ReadPort(now);
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      port_quiet_until = now + 10 * kNsPerMs;  // no PC end yet; do not spin
    }
    RunDueTimers(MonotonicNowNs());
    if (!ApBusy()) {
      ApProcessInput();
      ExpireStalledInput(MonotonicNowNs());
    }
  }
  LogLine("EVENT exit reason=%s", reason);
  WatchLogFinalTruth();
  PtyClose();
  LogClose();
  if (std::strcmp(reason, "max-seconds") == 0)
    std::fprintf(stderr, "orv2sim: stopped after %g s (--max-seconds)\n", options.maxSeconds);
  return 0;
}
