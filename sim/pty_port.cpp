// The master side is the access point's end. The simulator keeps its own descriptor of the slave
// open, so the PC may close and reopen the port (Wine does at every program run) without the
// pseudo-terminal going away.
#include "pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "link_guard.h"

namespace {

// Master descriptor of the pseudo-terminal; -1 when there is none. Every call below checks it
// first, so each one fails quietly after PtyClose.
int g_master = -1;
// The simulator's own descriptor of the slave. PtyWrite also flushes through it, and PtyUnreadByPc
// counts through it.
int g_slave = -1;
std::string g_slavePath;
// Empty when no link was made. PtyClose removes the link only when this is set and the link still
// points to g_slavePath.
std::string g_linkPath;

// Raw mode with VMIN 1 and VTIME 0, so a blocking read returns as soon as one byte is there.
// CLOCAL stops the modem lines from mattering. The speed is set after cfmakeraw, for both
// directions.
bool MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Points linkPath at target, replacing an older symbolic link atomically.
bool LinkTo(const std::string& linkPath, const std::string& target, std::string& why) {
  // lstat examines the link itself, not its target. A path that does not exist yet makes lstat
  // fail, and that case goes on to create the link.
  struct stat st {};
  if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    why = linkPath + " exists and is not a symbolic link; not replacing it";
    return false;
  }
  // The temporary name carries the process id, so two simulators linking beside the same path do
  // not collide. A leftover from an earlier process with the same id is removed first.
  std::string temp = linkPath + ".orv2sim." + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0) {
    why = "cannot create a link beside " + linkPath + ": " + std::strerror(errno);
    return false;
  }
  // rename over an existing symbolic link replaces it in one step, so linkPath never goes missing
  // in between. On failure the temporary link is removed and the old one is left as it was.
  if (rename(temp.c_str(), linkPath.c_str()) != 0) {
    why = "cannot link " + linkPath + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// The holder check comes before anything is created. Every later failure calls PtyClose, which
// undoes whatever was set up so far, so a false return leaves no descriptor and no link behind.
bool PtyCreate(const std::string& linkPath, std::string& slavePath, std::string& why) {
  // Replacing it would leave the other simulator unreachable, and its link removed when this
  // one ends.
  const pid_t holder = linkPath.empty() ? 0 : LinkHolder(linkPath);
  if (holder != 0) {
    why = linkPath + " is the link of another orv2sim, still running (process " +
          std::to_string(holder) + "): stop that one first, or give another --pty-link";
    return false;
  }
  // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
  g_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) {
    why = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    PtyClose();
    return false;
  }
  char name[256] = {};
  if (ptsname_r(g_master, name, sizeof name) != 0) {
    why = "cannot name the pseudo-terminal";
    PtyClose();
    return false;
  }
  g_slavePath = name;
  // Both ends are made raw, so no line discipline edits the frame bytes in either direction.
  g_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (g_slave < 0 || !MakeRaw(g_slave) || !MakeRaw(g_master)) {
    why = "cannot set up " + g_slavePath + ": " + std::strerror(errno);
    PtyClose();
    return false;
  }
  // The reason HoldSlave gives is prefixed with the slave's path.
  if (!HoldSlave(g_slave, why)) {
    why = g_slavePath + ": " + why;
    PtyClose();
    return false;
  }
  // With the master nonblocking, PtyRead returns 0 on EAGAIN instead of waiting. PtyWrite sees
  // EAGAIN when the queue toward the PC is full.
  int flags = fcntl(g_master, F_GETFL);
  fcntl(g_master, F_SETFL, flags | O_NONBLOCK);
  // The link is made only once the pseudo-terminal is fully set up, so a failure before this point
  // never leaves a link pointing at a dead port.
  if (!linkPath.empty()) {
    if (!LinkTo(linkPath, g_slavePath, why)) {
      PtyClose();
      return false;
    }
    g_linkPath = linkPath;
  }
  slavePath = g_slavePath;
  return true;
}

int PtyMasterFd() { return g_master; }

// A read of zero bytes counts as a port error, as does any errno other than EAGAIN or EINTR.
long PtyRead(uint8_t* buffer, size_t capacity) {
  if (g_master < 0) return -1;
  ssize_t got = read(g_master, buffer, capacity);
  if (got > 0) return static_cast<long>(got);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

// The loop carries on through partial writes and EINTR until every byte is out.
bool PtyWrite(const uint8_t* bytes, size_t count) {
  if (g_master < 0) return false;
  size_t done = 0;
  bool flushed = false;
  while (done < count) {
    ssize_t put = write(g_master, bytes + done, count - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // This is done at most once per call. A second EAGAIN after the flush makes the write fail.
    // TCIFLUSH on the slave discards what the master wrote that the PC has not read.
    if (put < 0 && errno == EAGAIN && !flushed && g_slave >= 0) {
      // Nobody has read the older replies: drop them rather than the new one.
      tcflush(g_slave, TCIFLUSH);
      flushed = true;
      continue;
    }
    return false;
  }
  return true;
}

// FIONREAD on the slave counts bytes queued for the PC to read. A failed ioctl reports 0.
int PtyUnreadByPc() {
  int waiting = 0;
  if (g_slave < 0 || ioctl(g_slave, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

// readlink does not add a terminator, so the target is compared with exactly n characters. A link
// that another simulator has since repointed is left alone. All descriptors are reset to -1, so
// calling this twice is harmless.
void PtyClose() {
  if (!g_linkPath.empty()) {
    char target[512] = {};
    ssize_t n = readlink(g_linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && g_slavePath == std::string(target, static_cast<size_t>(n)))
      unlink(g_linkPath.c_str());
    g_linkPath.clear();
  }
  if (g_slave >= 0) close(g_slave);
  if (g_master >= 0) close(g_master);
  g_slave = g_master = -1;
}
