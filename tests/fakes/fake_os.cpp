/*
 * Simulates the operating system for tests on one global FakeOsState. It keeps a virtual clock in
 * file-time units that sleeps, clock reads and pauses advance, captures standard output and
 * standard error, and serves scripted standard-input lines and settable answers. A scripted stop
 * signal fires once the clock reaches stopAt, from a sleep or a clock read, or at a chosen
 * standard-input read; it requests the stop, so later sleeps end at once. FakeOsReset must run
 * first in each test.
 */
#include "fakes/fake_os.h"

#include <cstring>

#include "platform/portable/calendar.h"
#include "platform/portable/output.h"
#include "platform/portable/stop.h"
#include "platform/precise_clock.h"

namespace {

FakeOsState g_state;

// File-time units in a day: 86,400,000 ms times kFileTimeUnitsPerMs (10,000).
constexpr uint64_t kUnitsPerDay = 864000000000ull;

bool ValidFields(const OsSystemTime& t) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= kDays[t.wMonth - 1] && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

// Each chunk goes to the timing-priority capture while that priority is on, to its own stream's
// buffer ('O' is standard output, anything else standard error), and to the tagged transcript.
void Record(char stream, const char* text, size_t length) {
  std::string chunk(text, length);
  if (g_state.timingPriority) g_state.writtenAtTimingPriority += chunk;
  (stream == 'O' ? g_state.out : g_state.err) += chunk;
  g_state.transcript.emplace_back(stream, chunk);
}

// Fires the scripted signal at most once, because FakeOsSignal sets stoppedAt and that blocks a
// second firing.
void SignalWhenDue() {
  if (g_state.stopAt != 0 && g_state.now >= g_state.stopAt && g_state.stoppedAt == 0)
    FakeOsSignal(g_state.stopSignal);
}

// A sleep: at once when a stop is requested; otherwise the whole duration,
// or up to the scripted signal, which ends it early.
void AdvanceMs(uint32_t ms) {
  if (StopRequested()) return;
  // Example: with stopAt 300 ms ahead, a 1000 ms sleep gives 10,000,000 units. These are cut to
  // 3,000,000, so the clock lands exactly on stopAt, sleeps records 300 and SignalWhenDue fires.
  uint64_t units = static_cast<uint64_t>(ms) * kFileTimeUnitsPerMs;
  const bool signalled =
      g_state.stopAt != 0 && g_state.stoppedAt == 0 && g_state.now + units >= g_state.stopAt;
  if (signalled) units = g_state.stopAt > g_state.now ? g_state.stopAt - g_state.now : 0;
  g_state.now += units;
  g_state.sleeps.push_back(static_cast<uint32_t>(units / kFileTimeUnitsPerMs));
  SignalWhenDue();
  // onSleep runs after the signal, so a scripted device already sees the stop requested.
  if (g_state.onSleep) g_state.onSleep();
}

}  // namespace

FakeOsState& FakeOs() { return g_state; }

// stoppedAt is set before the stop is requested, so clock reads made from onSignal or from the
// stop path do not fire the scripted signal again.
void FakeOsSignal(int signalNumber) {
  g_state.stoppedAt = g_state.now;
  RequestStop(StopCause::kSignal, signalNumber);
  if (g_state.onSignal) g_state.onSignal();
}

void FakeOsReset() {
  ClearStopRequest();
  // Ends a line the last test's cues left open on standard error, so that the
  // next note does not start with the "\n" that would end it.
  PrintCue("\n");
  g_state = FakeOsState();
  // Every test starts at the same nonzero instant, which keeps a stoppedAt of 0 meaning not yet
  // signalled.
  g_state.now = FakeFileTime(2026, 12, 17, 10, 20, 30, 0);
}

uint64_t FakeFileTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  uint64_t days = static_cast<uint64_t>(DaysFromCivil(year, month, day) + kDaysFrom1601To1970);
  return days * kUnitsPerDay +
         ((static_cast<uint64_t>(hour) * 3600 + minute * 60 + second) * 1000 + ms) *
             kFileTimeUnitsPerMs;
}

uint64_t OsGetSystemTimeAsFileTime() {
  // A negative wallStepUnits subtracts through unsigned wraparound. The value is taken before
  // readAdvance moves the clock, so the next read sees a later time.
  uint64_t value = g_state.now + static_cast<uint64_t>(g_state.wallStepUnits);
  g_state.now += g_state.readAdvance;
  ++g_state.clockReads;
  SignalWhenDue();
  return value;
}

// The same virtual clock, read without advancing it or counting the read (the
// NTP exchanges' stamps should not move the tools' clock figures).
uint64_t OsGetPreciseSystemTimeAsFileTime() {
  SignalWhenDue();
  const uint64_t wall = g_state.now + static_cast<uint64_t>(g_state.wallStepUnits);
  // Rounds down to a whole step: a wall time of 1,234,567 with steps of 150,000 reads 1,200,000.
  // preciseStepUnits must not be zero.
  return wall - wall % g_state.preciseStepUnits;
}

uint64_t OsPreciseClockStepUnits() { return g_state.preciseStepUnits; }

uint64_t OsSteadyClockUnits() {
  SignalWhenDue();
  return g_state.now;
}

bool OsFileTimeToSystemTime(uint64_t fileTime, OsSystemTime* out) {
  // Values with the top bit set are refused, so the signed day count below stays non-negative.
  if (fileTime >= 0x8000000000000000ull) return false;
  int64_t days = static_cast<int64_t>(fileTime / kUnitsPerDay);
  uint64_t rest = fileTime % kUnitsPerDay;
  int64_t y;
  int m, d;
  CivilFromDays(days - kDaysFrom1601To1970, &y, &m, &d);
  out->wYear = static_cast<uint16_t>(y);
  out->wMonth = static_cast<uint16_t>(m);
  out->wDay = static_cast<uint16_t>(d);
  // Day 0 gives 1 (Monday) and day 6 gives 0 (Sunday), with 0 counting as Sunday.
  out->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  uint64_t ms = rest / kFileTimeUnitsPerMs;
  out->wMilliseconds = static_cast<uint16_t>(ms % 1000);
  out->wSecond = static_cast<uint16_t>(ms / 1000 % 60);
  out->wMinute = static_cast<uint16_t>(ms / 60000 % 60);
  out->wHour = static_cast<uint16_t>(ms / 3600000);
  return true;
}

bool OsSystemTimeToFileTime(const OsSystemTime* in, uint64_t* fileTime) {
  if (!ValidFields(*in)) return false;
  *fileTime = FakeFileTime(in->wYear, in->wMonth, in->wDay, in->wHour, in->wMinute, in->wSecond,
                           in->wMilliseconds);
  return true;
}

bool OsFileTimeToLocalSystemTime(uint64_t fileTime, OsSystemTime* out) {
  // Local time is UTC minus the bias: a bias of -60 gives a shift of +36,000,000,000 units (one
  // hour). A negative shift wraps in the unsigned add.
  int64_t shift = -static_cast<int64_t>(g_state.localBiasMinutes) * 60000 *
                  static_cast<int64_t>(kFileTimeUnitsPerMs);
  return OsFileTimeToSystemTime(fileTime + static_cast<uint64_t>(shift), out);
}

void OsGetLocalTime(OsSystemTime* out) {
  // Counts as a clock read and advances the clock by readAdvance, as OsGetSystemTimeAsFileTime
  // does; the conversion's result is dropped.
  OsFileTimeToLocalSystemTime(OsGetSystemTimeAsFileTime(), out);
}

uint32_t OsGetTimeZoneInformation(OsTimeZoneInformation* out) {
  *out = g_state.zone;
  return g_state.zoneId;
}

void OsSleep(uint32_t ms) { AdvanceMs(ms); }

// Unlike OsSleep, this always advances the full duration and ignores both a requested stop and the
// scripted signal.
void OsPause(uint32_t ms) {
  g_state.now += static_cast<uint64_t>(ms) * kFileTimeUnitsPerMs;
  g_state.sleeps.push_back(ms);
  if (g_state.onSleep) g_state.onSleep();
}

uint32_t OsSleepEx(uint32_t ms, bool alertable) {
  AdvanceMs(ms);
  return 0;
}

void OsBeep(uint32_t frequency, uint32_t durationMs) {
  g_state.beeps.emplace_back(frequency, durationMs);
}

uint32_t OsFinestTimerPeriodMs() { return g_state.timerPeriodMin; }

void OsUseTimerPeriod(uint32_t periodMs) { g_state.timerPeriodBegun = periodMs; }

bool OsSetTimingPriority(bool on) {
  g_state.timingPriority = on;
  g_state.priorityChanges.push_back(on);
  return true;
}

void OsInstallStopHandlers() { g_state.stopHandlersInstalled = true; }

void OsEndByStopSignal() { g_state.endedBySignal = StopSignalNumber(); }

unsigned OsFillClosedStandardStreams() { return g_state.closedStandardStreams; }

bool OsStdoutRedirected() { return g_state.stdoutRedirected; }

void OsWriteStdout(const char* text, size_t length) { Record('O', text, length); }
void OsWriteStderr(const char* text, size_t length) { Record('E', text, length); }

bool OsReadStdinLine(char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  // The count is compared before the increment, so a stopAtStdinRead of 0 is the first read and -1
  // never matches. The signalled read then returns no line.
  if (g_state.stdinReads++ == g_state.stopAtStdinRead) FakeOsSignal(g_state.stopSignal);
  if (StopRequested() || g_state.stdinLines.empty()) {
    buffer[0] = '\0';
    return false;
  }
  std::string line = g_state.stdinLines.front();
  g_state.stdinLines.pop_front();
  // One byte is kept for the terminator: capacity 5 and the line "abcdefg" give "abcd", and the
  // rest of the line is dropped.
  size_t kept = line.size() < capacity - 1 ? line.size() : capacity - 1;
  memcpy(buffer, line.data(), kept);
  buffer[kept] = '\0';
  return true;
}

bool OsMonthName(int n, char* buffer, size_t size) {
  static const char* const kNames[] = {
      "January",   "February", "March",    "April",    "May", "June", "July", "August",
      "September", "October",  "November", "December", "Jan", "Feb",  "Mar",  "Apr"};
  if (g_state.localeFails || n < 0 || n >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
    return false;
  const size_t needed = strlen(kNames[n]) + 1;
  if (needed > size) return false;
  memcpy(buffer, kNames[n], needed);
  return true;
}

uint32_t OsGetVersion() { return g_state.version; }

int OsAnsiToWide(const char* text, char16_t* out, int outUnits) {
  // The fake's ANSI code page is Latin-1: each byte is one unit.
  int length = static_cast<int>(strlen(text)) + 1;
  // An outUnits of 0 asks for the size: "abc" answers 4, the terminator counted. A buffer that is
  // too small gets 0 and is not written.
  if (outUnits == 0) return length;
  if (length > outUnits) return 0;
  for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
  return length;
}

int OsWideToAnsi(const char16_t* text, char* out, int outBytes) {
  int length = 0;
  while (text[length] != 0) ++length;
  ++length;
  if (outBytes == 0) return length;
  if (length > outBytes) return 0;
  for (int i = 0; i < length; ++i) out[i] = text[i] < 256 ? static_cast<char>(text[i]) : '?';
  return length;
}
