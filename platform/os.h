// The seam between the portable logic and the operating system.
//
// Every call the programs make into the system goes through the plain
// functions declared here or beside them in platform/ (the time zones in
// zones.h, the INI file in ini_file.h, the serial channel in serial.h, the port
// list in port_list.h, the rate log's files in log_files.h, the time server's
// datagrams in udp.h). Each asks in the core's own terms and has three sides:
// the Win32 side (platform/win32/), the POSIX side (platform/posix/; both
// share platform/stdio/console.cpp), and the test doubles of tests/fakes/
// (virtual clock, captured console, scripted peers) that the unit tests link.
//
// Types are portable: file times are 64-bit counts of 100 ns since 1601 UTC,
// calendar fields mirror the Windows layout member for member, and the POSIX
// side fills them alike.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Calendar fields (the layout of SYSTEMTIME)

struct OsSystemTime {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(OsSystemTime) == 16, "SYSTEMTIME layout");

// ---- Clock (the zones are in platform/zones.h)

uint64_t OsGetSystemTimeAsFileTime();
bool OsFileTimeToSystemTime(uint64_t fileTime, OsSystemTime* out);
bool OsSystemTimeToFileTime(const OsSystemTime* in, uint64_t* fileTime);
// UTC file time to the calendar fields of local time in the zone in force.
bool OsFileTimeToLocalSystemTime(uint64_t fileTime, OsSystemTime* out);
void OsGetLocalTime(OsSystemTime* out);

// ---- Pacing and cues

// Both sleeps return at once when a stop is requested (platform/portable/stop.h), and
// a stop requested while they sleep ends them early.
void OsSleep(uint32_t ms);
// Alertable sleep; returns what SleepEx returns (0, or 0xC0 for an I/O completion).
uint32_t OsSleepEx(uint32_t ms, bool alertable);
// A sleep that a stop request does not cut short, for the stop path's own
// pause: the request that ends sync mode needs it to reach the watch before
// the link stops.
void OsPause(uint32_t ms);
void OsBeep(uint32_t frequency, uint32_t durationMs);

// ---- Start-up

// Opens the null device onto each standard stream (descriptors 0, 1 and 2)
// that is closed, so that no port, file or socket the program opens later is
// given that number and receives what is written to the stream. Called first
// in main, before anything else is opened. Returns the streams that were
// closed: bit n for descriptor n (kStandardOutputClosed for standard output).
constexpr unsigned kStandardOutputClosed = 1u << 1;
unsigned OsFillClosedStandardStreams();

// The finest period, in ms, the system timer can be asked for; 0 when the
// timer does not say.
uint32_t OsFinestTimerPeriodMs();
// Asks the system timer for `periodMs` for the rest of the run.
void OsUseTimerPeriod(uint32_t periodMs);
// Timing priority, taken only around the exchanges whose timing matters:
// on, the highest the process may have (time-critical on Windows, real time
// on Linux, else the lowest nice value allowed); off, back to what it had.
// True when the change was made.
bool OsSetTimingPriority(bool on);
// Whether standard output goes elsewhere than to a character device (a
// console or terminal, or the null device): to a file, a pipe, or a stream of
// unknown type (a null handle on Windows, a closed descriptor on POSIX
// systems). False when Windows gives no valid handle for it at all.
bool OsStdoutRedirected();

// ---- Stopping on a signal

// Turns the user's stop into a stop request (platform/portable/stop.h): SIGINT,
// SIGTERM, SIGHUP and SIGPIPE on POSIX systems (without SA_RESTART, so a
// blocked read returns), each unless the caller set it to be ignored (then a
// write's EPIPE stands for SIGPIPE), Ctrl-C, Ctrl-Break and closing the
// console on Windows. A second signal ends the program at once.
void OsInstallStopHandlers();
// After a run a signal stopped, once its stop is done: ends the process by
// that signal with its default action (a shell sees 128 + the signal; a
// signal the caller ignored is not raised, the status is the same), or on
// Windows with the exit code of a Ctrl-C. Returns when no signal asked.
void OsEndByStopSignal();

// ---- Console

void OsWriteStdout(const char* text, size_t length);
void OsWriteStderr(const char* text, size_t length);
// One line of standard input without its line end, at most capacity - 1 bytes
// kept (the rest of a longer line is read and dropped); false at end of input
// and when a stop is requested (a signal interrupts the read).
bool OsReadStdinLine(char* buffer, size_t capacity);

// ---- Locale

// The name of month n in the user's locale, zero-terminated in `buffer`: n 0..11
// the full names of January..December, 12..15 the abbreviated names of
// January..April. False when there is none or it does not fit in `size` bytes
// (the buffer may have been written to).
bool OsMonthName(int n, char* buffer, size_t size);
