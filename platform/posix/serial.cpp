// POSIX side of the serial channel, on termios: 115200 8N1 without flow
// control, DTR and RTS raised while open (where the device has modem lines),
// the port held exclusively, and every write and read bounded like the Win32
// side (20 ms per byte + 40 ms, the time-out the Windows driver applies; the
// Win32 wait itself ends 20 ms later).
//
// A device that hangs up (unplugged, or the other side of a pseudo-terminal
// closed) is gone for good: the call that sees it and every later call on the
// slot fail at once, and the run is asked to stop (platform/portable/stop.h).
//
// Written on termios rather than libserialport, which lists the ports for
// discovery: libserialport refuses a device that sysfs does not describe (a
// pseudo-terminal, and so the simulator the tests run against), while these
// calls are the same on Linux and macOS.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/serial.h"
#include "platform/portable/stop.h"
#include "platform/posix/permission_advice.h"
#include "platform/posix/serial_exit.h"

namespace {

struct PortSlot {
  int fd = -1;             // -1 while closed
  bool exclusive = false;  // this slot set TIOCEXCL on the terminal
  bool gone = false;       // the device hung up: every call fails until the next open
  bool writeCut = false;   // the last write did not complete: its rest may still be queued
  std::string problem;     // why the last open failed, for the user
};

constexpr int32_t kSlotCount = 1;
PortSlot g_slots[kSlotCount];

// The descriptor that holds TIOCEXCL, for ReleaseSerialExclusiveNow (-1: none).
std::atomic<int> g_exclusiveFd{-1};

constexpr int64_t kMsPerByte = 20;
constexpr int64_t kDriverConstantMs = 40;

PortSlot* SlotFor(int32_t slot) {
  return slot >= 0 && slot < kSlotCount ? &g_slots[slot] : nullptr;
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t DeadlineFor(int32_t count) {
  return NowMs() + static_cast<int64_t>(count) * kMsPerByte + kDriverConstantMs;
}

// Why an open failed: the port and the system's reason, then what to do when
// there is something to do.
std::string OpenProblem(const char* path, int error) {
  const std::string port = path;
  switch (error) {
    case EBUSY:
    case EWOULDBLOCK:
      return port + ": " + std::strerror(EBUSY) + ": another program holds the port.";
    case EACCES:
    case EPERM:
      return port + ": " + std::strerror(error) + ". " + PermissionAdvice(PortAccessOf(path));
    case ENOTTY: return port + ": Not a serial port.";
    default: return port + ": " + std::strerror(error) + ".";
  }
}

// Raw bytes at 115200 baud, 8 data bits, no parity, one stop bit, no hardware
// or software flow control; reads return what has arrived (the bounds are
// kept by poll).
bool ApplyLineSettings(int fd) {
  termios line;
  if (tcgetattr(fd, &line) != 0) return false;
  cfmakeraw(&line);
  line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (cfsetispeed(&line, B115200) != 0 || cfsetospeed(&line, B115200) != 0) return false;
  return tcsetattr(fd, TCSANOW, &line) == 0;
}

bool HangUpError(int error) { return error == EIO || error == ENXIO; }

// Marks the device gone (once) and asks the run to stop.
void MarkGone(PortSlot& s) {
  if (s.gone) return;
  s.gone = true;
  RequestStop(StopCause::kDeviceGone);
}

enum class Readiness { kReady, kTimedOut, kHungUp };

// Waits until the descriptor is ready or the deadline passes. A hang-up or an
// error on the device ends the wait at once; a signal ends it when it asked the
// run to stop. Readable data still counts as ready when the device also hung
// up, so the last reply is not lost; the read that follows sees the end.
Readiness WaitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return Readiness::kTimedOut;
    pollfd entry = {fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) {
      if (entry.revents & events & POLLIN) return Readiness::kReady;
      if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) return Readiness::kHungUp;
      if (entry.revents & events) return Readiness::kReady;
    } else if (ready < 0 && (errno != EINTR || StopRequested())) {
      return Readiness::kTimedOut;
    }
  }
}

// A run may end with the port still open: a failure that skips the access
// point's reset ("Communication error!") leaves the port to the process's end,
// and a client of the library may never close it. The flag would outlive the
// process, so it is cleared at exit as well (ReleaseSerialExclusiveNow).
bool g_releaseAtExit = false;

void ReleaseExclusiveAtExit() {
  if (!g_releaseAtExit) g_releaseAtExit = atexit(ReleaseSerialExclusiveNow) == 0;
}

// Clears the exclusive flag this slot set, since the terminal keeps it for as
// long as any descriptor of it stays open: other users would find the port busy.
void CloseDescriptor(PortSlot& s) {
  if (s.exclusive) {
    g_exclusiveFd = -1;
    ioctl(s.fd, TIOCNXCL);
  }
  close(s.fd);
  s.fd = -1;
  s.exclusive = false;
}

}  // namespace

bool ComOpen(int32_t slot, const char* path) {
  PortSlot* s = SlotFor(slot);
  if (!s || !path) return false;
  // Reopening an open slot first closes it, as on the Win32 side.
  if (s->fd >= 0) ComClose(slot);
  s->problem.clear();
  s->gone = false;
  s->writeCut = false;
  // Non-blocking: opening a terminal never waits for its carrier.
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    s->problem = OpenProblem(path, errno);
    return false;
  }
  s->fd = fd;
  if (!isatty(fd)) {
    s->problem = OpenProblem(path, ENOTTY);
    CloseDescriptor(*s);
    return false;
  }
  // Held for this process: programs that respect advisory locks see it busy,
  // and TIOCEXCL refuses further opens of the terminal.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    s->problem = OpenProblem(path, EBUSY);
    CloseDescriptor(*s);
    return false;
  }
  s->exclusive = true;
  g_exclusiveFd = fd;
  ReleaseExclusiveAtExit();
  tcflush(fd, TCIOFLUSH);
  if (!ApplyLineSettings(fd)) {
    s->problem =
        path + std::string(": ") + std::strerror(errno) + ": the port refuses the line settings.";
    CloseDescriptor(*s);
    return false;
  }
  // A pseudo-terminal, and some adapters and network ports, have no modem
  // lines and refuse them: there is nothing to raise, and the port works.
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    s->problem =
        path + std::string(": ") + std::strerror(errno) + ": the port refuses its modem lines.";
    CloseDescriptor(*s);
    return false;
  }
  return true;
}

void ComClose(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0) return;  // closing a closed slot does nothing
  if (!s->gone) {
    const int dtr = TIOCM_DTR;
    ioctl(s->fd, TIOCMBIC, &dtr);
    tcflush(s->fd, TCIOFLUSH);
  }
  CloseDescriptor(*s);
  s->gone = false;
}

bool ComPurge(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || s->gone) return false;
  // Flushing output right after a complete write can still drop the frame on
  // its way out (a pseudo-terminal does; a USB serial device may cancel the
  // transfer in flight): output goes only when a write was cut short.
  const int queues = s->writeCut ? TCIOFLUSH : TCIFLUSH;
  s->writeCut = false;
  return tcflush(s->fd, queues) == 0;
}

bool ComPurgeInput(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || s->gone) return false;
  return tcflush(s->fd, TCIFLUSH) == 0;
}

bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || s->gone || count < 0 || (count > 0 && !bytes)) return false;
  const int64_t deadline = DeadlineFor(count);
  int32_t done = 0;
  s->writeCut = true;  // until the whole frame is taken
  while (done < count) {
    const ssize_t n = write(s->fd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
      continue;
    }
    const int error = n < 0 ? errno : EAGAIN;
    if (HangUpError(error)) {
      MarkGone(*s);
      return false;
    }
    if (error == EINTR && StopRequested()) return false;
    if (error != EAGAIN && error != EINTR) return false;
    const Readiness ready = WaitReady(s->fd, POLLOUT, deadline);
    if (ready == Readiness::kHungUp) MarkGone(*s);
    if (ready != Readiness::kReady) return false;
  }
  s->writeCut = false;
  return true;
}

int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || s->gone || count <= 0 || !buffer) return 0;
  const int64_t deadline = DeadlineFor(count);
  int32_t done = 0;
  bool pollSaidReadable = false;
  while (done < count) {
    const ssize_t n = read(s->fd, buffer + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
      pollSaidReadable = false;
      continue;
    }
    // A raw terminal without a minimum count reads 0 while nothing waits; after
    // poll said there was something, 0 is the end of a hung-up device.
    const int error = n < 0 ? errno : (pollSaidReadable ? EIO : EAGAIN);
    if (HangUpError(error)) {
      MarkGone(*s);
      break;
    }
    if (error == EINTR && StopRequested()) break;
    if (error != EAGAIN && error != EINTR) break;  // the device failed: what arrived counts
    const Readiness ready = WaitReady(s->fd, POLLIN, deadline);
    if (ready == Readiness::kHungUp) MarkGone(*s);
    if (ready != Readiness::kReady) break;
    pollSaidReadable = true;
  }
  return done;
}

std::string SerialDevicePath(const std::string& name) { return name; }

const char* ComOpenProblem(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  return s && !s->problem.empty() ? s->problem.c_str() : nullptr;
}

void ReleaseSerialExclusiveNow() {
  const int fd = g_exclusiveFd.load();
  if (fd >= 0) ioctl(fd, TIOCNXCL);
}
