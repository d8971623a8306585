// The lock on the simulator's own slave and the search for another simulator's in /proc/locks.
#include "link_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

bool HoldSlave(int slaveFd, std::string& why) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(slaveFd, F_SETLK, &whole) == 0) return true;
  why = std::string("cannot lock its pseudo-terminal: ") + std::strerror(errno);
  return false;
}

pid_t LinkHolder(const std::string& linkPath) {
  struct stat link {};
  struct stat port {};
  if (lstat(linkPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
  if (stat(linkPath.c_str(), &port) != 0 || !S_ISCHR(port.st_mode)) return 0;
  // "1: POSIX  ADVISORY  WRITE 1234 00:18:3 0 EOF": kind, pid, and the file as its file
  // system's major:minor (hexadecimal) and inode. A lock still waiting has "->" before its kind.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    fields >> number >> kind;
    if (kind != "POSIX" || !(fields >> mode >> access >> pid >> file)) continue;
    unsigned majorNumber = 0, minorNumber = 0;
    uintmax_t inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%" SCNuMAX, &majorNumber, &minorNumber, &inode) != 3)
      continue;
    if (majorNumber == major(port.st_dev) && minorNumber == minor(port.st_dev) &&
        inode == port.st_ino && pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}
