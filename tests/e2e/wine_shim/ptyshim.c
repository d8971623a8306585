/*
 * Preloaded (LD_PRELOAD) by the end-to-end tests into Wine, and into the native
 * programs of the tests that watch their modem lines.
 *
 * 1. Modem lines on pseudo-terminals. A pseudo-terminal has no DTR/RTS, so
 *    Wine's EscapeCommFunction and GetCommModemStatus fail on one. This library
 *    answers TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC for pseudo-terminal slaves
 *    (character devices with majors 136 to 143) from lines it remembers per
 *    device, and appends every change of DTR or RTS to the file named by
 *    ORV_MODEM_LOG as "DTR 1", "DTR 0", "RTS 1", "RTS 0". Wine raises and
 *    drops a line with TIOCMGET then TIOCMSET, so TIOCMGET reports the
 *    remembered lines. Every other ioctl goes to the C library unchanged.
 *
 * 2. With ORV_NOTTY=1, isatty() reports false for descriptors 0 to 2. Wine
 *    then attaches no console renderer, and a pseudo-terminal on standard
 *    output is a plain character device receiving the program's exact bytes.
 *
 * Built without sanitizers: it is loaded into processes that are not.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*isatty_fn)(int);

enum { kMaxDevices = 64 };

/* Remembered lines of each pseudo-terminal slave seen, keyed by device number. */
static struct {
  dev_t device;
  int lines;
} g_devices[kMaxDevices];
static int g_device_count;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static ioctl_fn real_ioctl(void) {
  static ioctl_fn fn;
  if (!fn) fn = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
  return fn;
}

static isatty_fn real_isatty(void) {
  static isatty_fn fn;
  if (!fn) fn = (isatty_fn)dlsym(RTLD_NEXT, "isatty");
  return fn;
}

/* The device number of fd when it is a pseudo-terminal slave, else 0. */
static dev_t pty_slave_device(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  unsigned int maj = major(st.st_rdev);
  return (maj >= 136 && maj <= 143) ? st.st_rdev : 0;
}

/* Slot of a device, created with all lines low on first sight; -1 when full. */
static int device_slot(dev_t device) {
  for (int i = 0; i < g_device_count; ++i)
    if (g_devices[i].device == device) return i;
  if (g_device_count == kMaxDevices) return -1;
  g_devices[g_device_count].device = device;
  g_devices[g_device_count].lines = 0;
  return g_device_count++;
}

static void log_line(const char* name, int on) {
  const char* path = getenv("ORV_MODEM_LOG");
  if (!path || !*path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[16];
  int n = snprintf(text, sizeof text, "%s %d\n", name, on ? 1 : 0);
  if (n > 0 && write(fd, text, (size_t)n) < 0) { /* nothing to do */
  }
  close(fd);
}

/* Applies the new line state and logs each line that changed. */
static void set_lines(int slot, int lines) {
  int old = g_devices[slot].lines;
  g_devices[slot].lines = lines;
  if ((old ^ lines) & TIOCM_DTR) log_line("DTR", lines & TIOCM_DTR);
  if ((old ^ lines) & TIOCM_RTS) log_line("RTS", lines & TIOCM_RTS);
}

/* Answers a modem-line request on a pseudo-terminal slave. */
static int modem_ioctl(dev_t device, unsigned long request, int* arg) {
  if (!arg) {
    errno = EFAULT;
    return -1;
  }
  pthread_mutex_lock(&g_lock);
  int slot = device_slot(device);
  if (slot < 0) {
    pthread_mutex_unlock(&g_lock);
    errno = ENOMEM;
    return -1;
  }
  const int settable = TIOCM_DTR | TIOCM_RTS;
  int lines = g_devices[slot].lines;
  switch (request) {
    case TIOCMGET: *arg = lines; break;
    case TIOCMSET: set_lines(slot, *arg & settable); break;
    case TIOCMBIS: set_lines(slot, lines | (*arg & settable)); break;
    default: /* TIOCMBIC */ set_lines(slot, lines & ~(*arg & settable)); break;
  }
  pthread_mutex_unlock(&g_lock);
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC) {
    dev_t device = pty_slave_device(fd);
    if (device) return modem_ioctl(device, request, (int*)arg);
  }
  ioctl_fn fn = real_ioctl();
  if (!fn) {
    errno = ENOSYS;
    return -1;
  }
  return fn(fd, request, arg);
}

int isatty(int fd) {
  if (fd >= 0 && fd <= 2) {
    const char* off = getenv("ORV_NOTTY");
    if (off && strcmp(off, "1") == 0) {
      errno = ENOTTY;
      return 0;
    }
  }
  isatty_fn fn = real_isatty();
  if (!fn) {
    errno = ENOSYS;
    return 0;
  }
  return fn(fd);
}
