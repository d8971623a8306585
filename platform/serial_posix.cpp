// POSIX side of the serial channel, on termios: 115200 8N1 without flow
// control, DTR and RTS raised while open, the port held exclusively, and every
// write and read bounded like the Win32 side (20 ms per byte + 40 ms, the
// time-out the Windows driver applies; the Win32 wait itself ends 20 ms later).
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

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/serial.h"

namespace {

struct PortSlot {
  int fd = -1;          // -1 while closed
  std::string problem;  // why the last open failed, for the user
};

constexpr int32_t kSlotCount = 1;
PortSlot g_slots[kSlotCount];

constexpr int64_t kMsPerByte = 20;
constexpr int64_t kDriverConstantMs = 40;

PortSlot* SlotFor(int32_t slot) { return slot >= 0 && slot < kSlotCount ? &g_slots[slot] : nullptr; }

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t DeadlineFor(int32_t count) {
  return NowMs() + static_cast<int64_t>(count) * kMsPerByte + kDriverConstantMs;
}

std::string OpenProblem(const char* path, int error) {
  const std::string port = path;
  switch (error) {
    case EBUSY:
    case EWOULDBLOCK:
      return "The serial port " + port + " is busy: another program holds it.";
    case EACCES:
    case EPERM:
      return "The serial port " + port +
             " may not be opened by this user (permission denied): add the user to the "
             "port's group (dialout), or install the access point's udev rule.";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "There is no serial device " + port + ".";
    case ENOTTY:
      return std::string("The file ") + port + " is not a serial port.";
    default:
      return "The serial port " + port + " could not be opened: " + std::strerror(error) + ".";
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

// Waits until the descriptor is ready or the deadline passes; false then.
bool WaitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd entry = {fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    // A hung-up device with nothing left to read is not ready: the caller
    // ends at once instead of reading nothing until the deadline.
    if (ready > 0) return (entry.revents & events) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void CloseDescriptor(PortSlot& s) {
  close(s.fd);
  s.fd = -1;
}

}  // namespace

bool ComOpen(int32_t slot, const char* path) {
  PortSlot* s = SlotFor(slot);
  if (!s || !path) return false;
  // Reopening an open slot first closes it, as on the Win32 side.
  if (s->fd >= 0) ComClose(slot);
  s->problem.clear();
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
  tcflush(fd, TCIOFLUSH);
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (!ApplyLineSettings(fd) || ioctl(fd, TIOCMBIS, &lines) != 0) {
    s->problem = "The serial port " + std::string(path) + " refuses the line settings.";
    CloseDescriptor(*s);
    return false;
  }
  return true;
}

void ComClose(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0) return;  // closing a closed slot does nothing
  const int dtr = TIOCM_DTR;
  ioctl(s->fd, TIOCMBIC, &dtr);
  tcflush(s->fd, TCIOFLUSH);
  CloseDescriptor(*s);
}

bool ComPurge(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0) return false;
  return tcflush(s->fd, TCIOFLUSH) == 0;
}

bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || count < 0 || (count > 0 && !bytes)) return false;
  const int64_t deadline = DeadlineFor(count);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = write(s->fd, bytes + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else if (!WaitReady(s->fd, POLLOUT, deadline)) {
      return false;
    }
  }
  return true;
}

int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer) {
  PortSlot* s = SlotFor(slot);
  if (!s || s->fd < 0 || count <= 0 || !buffer) return 0;
  const int64_t deadline = DeadlineFor(count);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = read(s->fd, buffer + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int32_t>(n);
    } else if (n == 0 || errno == EAGAIN || errno == EINTR) {
      // Nothing yet (a raw terminal without a minimum count reads 0).
      if (!WaitReady(s->fd, POLLIN, deadline)) break;
    } else {
      break;  // the device failed or went away: what arrived counts
    }
  }
  return done;
}

std::string SerialDevicePath(const std::string& name) { return name; }

const char* ComOpenProblem(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  return s && !s->problem.empty() ? s->problem.c_str() : nullptr;
}
