// POSIX side of the seam: the start-up facts. The kernel's timers already
// wake a sleeper within about a millisecond, so the timer period needs no
// request; the timed exchanges get the highest scheduling priority the user
// may have (real-time first, then the lowest nice value), and silently less
// when that is not allowed, and give it back when they end. The stop
// handlers turn SIGINT, SIGTERM, SIGHUP and SIGPIPE into a stop request,
// except where the caller set one to be ignored (nohup), and wake a wait on
// standard input through a pipe (platform/posix/stop_wake.h); SIGXFSZ is
// ignored.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os.h"
#include "platform/portable/stop.h"
#include "platform/posix/serial_exit.h"
#include "platform/posix/stop_wake.h"

namespace {

constexpr uint32_t kTimerPeriodMinMs = 1;

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0
#endif

// Threaded interrupt handlers run at real-time priority 50; the timing loop
// stays below them so that the serial line's own interrupts are never held up
// by it.
constexpr int kHighestUsefulPriority = 49;

bool SetRealTime(int priority) {
  if (priority < sched_get_priority_min(SCHED_FIFO)) return false;
  struct sched_param param = {};
  param.sched_priority = priority;
  // A child started from here (none is) would not inherit the real-time class.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// The cap with the capability to raise priorities; otherwise what the soft
// limit RLIMIT_RTPRIO grants an ordinary user.
bool RaiseToRealTime() {
  int highest = sched_get_priority_max(SCHED_FIFO);
  if (highest > kHighestUsefulPriority) highest = kHighestUsefulPriority;
  if (SetRealTime(highest)) return true;
  struct rlimit limit;
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur >= static_cast<rlim_t>(highest))
    return false;  // nothing lower to try
  return SetRealTime(static_cast<int>(limit.rlim_cur));
}

// The nice value before the timing priority was taken, to go back to.
int g_normalNice = 0;
bool g_niceRaised = false;

// The lowest nice value the kernel accepts, tried from the top down.
bool RaiseNice() {
  const int current = getpriority(PRIO_PROCESS, 0);
  for (int nice = -20; nice < current; ++nice) {
    if (setpriority(PRIO_PROCESS, 0, nice) == 0) {
      g_normalNice = current;
      g_niceRaised = true;
      return true;
    }
  }
  return false;
}

// Back to the normal class and nice value; lowering is always allowed.
bool ReturnToNormal() {
  struct sched_param param = {};
  bool ok = sched_setscheduler(0, SCHED_OTHER, &param) == 0;
  if (g_niceRaised) {
    ok = setpriority(PRIO_PROCESS, 0, g_normalNice) == 0 && ok;
    g_niceRaised = false;
  }
  return ok;
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Signals the user sent (a closed pipe is not the user asking twice).
std::atomic<int> g_userSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal-safe counter");

// The stop's wake-up pipe, made before the handlers are installed: the
// handler writes a byte to it, so a wait that polls its read end also sees a
// stop that came after its last look at the request and before it began.
int g_stopWake[2] = {-1, -1};

// The stop signals the caller set to be ignored, left so.
sigset_t g_ignoredByCaller;

// Without it (no descriptor left) the waits still end at a signal that
// interrupts them.
void MakeStopWake() {
  if (pipe(g_stopWake) != 0) return;
  for (int fd : g_stopWake) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A full pipe drops the byte rather than blocking the handler.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

void OnStopSignal(int signalNumber) {
  const int savedErrno = errno;
  if (signalNumber != SIGPIPE && g_userSignals.fetch_add(1) > 0) {
    // The second: the user wants out now, clean or not; the port is not left
    // refusing everyone else.
    ReleaseSerialExclusiveNow();
    _exit(128 + signalNumber);
  }
  RequestStop(StopCause::kSignal, signalNumber);
  if (g_stopWake[1] >= 0) {
    const char wake = 0;
    (void)!write(g_stopWake[1], &wake, 1);
  }
  errno = savedErrno;
}

}  // namespace

uint32_t OsFinestTimerPeriodMs() { return kTimerPeriodMinMs; }

void OsUseTimerPeriod(uint32_t) {}

bool OsSetTimingPriority(bool on) {
  if (!on) return ReturnToNormal();
  return RaiseToRealTime() || RaiseNice();
}

void OsInstallStopHandlers() {
  sigemptyset(&g_ignoredByCaller);
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read, poll or sleep under way returns EINTR and its
  // caller sees the stop request.
  action.sa_flags = 0;
  if (g_stopWake[0] < 0) MakeStopWake();
  for (int signalNumber : kStopSignals) {
    // A signal the caller set to be ignored stays ignored: `nohup` asks that
    // a hang-up not end the run. A write to a closed pipe then fails with
    // EPIPE instead, and the console streams ask for the stop on it.
    struct sigaction inherited;
    if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      sigaddset(&g_ignoredByCaller, signalNumber);
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
  // A write past the file size limit (ulimit -f) then fails with EFBIG, and
  // the rate log's own failure paths run, instead of the program ending
  // with a record cut short and a temporary plot left behind.
  signal(SIGXFSZ, SIG_IGN);
}

int StopWakeDescriptor() { return g_stopWake[0]; }

void OsEndByStopSignal() {
  const int signalNumber = StopSignalNumber();
  if (signalNumber == 0) return;
  // Ending by the signal skips the exit handlers, the port's release among them.
  ReleaseSerialExclusiveNow();
  // A stop the caller's ignored signal stood for (SIGPIPE's EPIPE): the
  // status a shell would show, without the signal the caller refused.
  if (sigismember(&g_ignoredByCaller, signalNumber) == 1) _exit(128 + signalNumber);
  signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  // A signal whose default action does not end the process: as a shell would.
  _exit(128 + signalNumber);
}

bool OsStdoutRedirected() {
  struct stat info;
  // A closed standard output is a stream of unknown type, as a null handle is.
  if (fstat(STDOUT_FILENO, &info) != 0) return true;
  return !S_ISCHR(info.st_mode);
}

unsigned OsFillClosedStandardStreams() {
  unsigned closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open by now.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0) continue;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
    closed |= 1u << fd;
  }
  return closed;
}
