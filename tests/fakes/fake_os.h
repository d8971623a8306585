// Test doubles for the operating-system seam (platform/os.h): a virtual clock
// that sleeps advance, captured console streams, scripted standard input and
// settable start-up facts; also the Windows calls under the Win32 side's zone
// answers (platform/win32/registry/registry.h): the zone information, the
// version word and the ANSI conversions. Call FakeOsReset() at the start of
// every test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/win32/registry/registry.h"

struct FakeOsState {
  // Virtual clock: UTC file time now. Sleeps advance it by their duration;
  // every OsGetLocalTime and OsGetSystemTimeAsFileTime call advances it by
  // readAdvance (so busy-waits on the clock make progress).
  uint64_t now = 0;
  uint64_t readAdvance = 0;
  // The steady clock (platform/precise_clock.h) is the virtual clock itself;
  // the system's time reads wallStepUnits off it (a test steps the system's
  // time by changing it), and the precise clock moves in steps of
  // preciseStepUnits (its readings are whole multiples of it).
  int64_t wallStepUnits = 0;
  uint64_t preciseStepUnits = 1;
  // Local time = UTC - localBiasMinutes (the Windows sign: UTC+1 is -60).
  int32_t localBiasMinutes = 0;
  OsTimeZoneInformation zone{};
  uint32_t zoneId = OS_TIME_ZONE_ID_UNKNOWN;
  // Called after every sleep with the new time; scripted devices can react.
  std::function<void()> onSleep;

  std::vector<std::pair<uint32_t, uint32_t>> beeps;  // frequency, duration
  std::vector<uint32_t> sleeps;                      // every OsSleep / OsSleepEx duration

  uint32_t timerPeriodMin = 1;
  uint32_t timerPeriodBegun = 0;
  bool timingPriority = false;          // OsSetTimingPriority's state
  std::vector<bool> priorityChanges;    // every OsSetTimingPriority call
  std::string writtenAtTimingPriority;  // both streams' text written while it was on
  uint64_t clockReads = 0;              // OsGetSystemTimeAsFileTime and OsGetLocalTime calls
  bool stopHandlersInstalled = false;
  int endedBySignal = 0;  // the signal OsEndByStopSignal ended by (0: none)

  // A signal on the virtual clock: when a sleep or a clock reading reaches
  // stopAt (0: never), the stop is requested with stopSignal; stoppedAt is
  // the virtual time it was (0 until then). stopAtStdinRead: the signal comes
  // while the program waits for that read of standard input (0 the first;
  // -1 never), which then gives no line.
  uint64_t stopAt = 0;
  int stopSignal = 2;
  int stopAtStdinRead = -1;
  int stdinReads = 0;
  uint64_t stoppedAt = 0;
  std::function<void()> onSignal;      // called when the scripted signal comes
  bool stdoutRedirected = false;       // what OsStdoutRedirected answers
  unsigned closedStandardStreams = 0;  // what OsFillClosedStandardStreams answers

  std::string out;  // captured standard output
  std::string err;  // captured standard error
  // Both streams in the order written, each chunk tagged 'O' or 'E'.
  std::vector<std::pair<char, std::string>> transcript;
  std::deque<std::string> stdinLines;  // lines without their line ends
  bool stdinEof = true;                // end of input once the lines are used up

  bool localeFails = false;
  uint32_t version = 0x1DB10106;  // an NT-family version word
};

FakeOsState& FakeOs();
// Also forgets a stop request (platform/portable/stop.h).
void FakeOsReset();
// Requests the stop as a signal now, noting the virtual time.
void FakeOsSignal(int signalNumber = 2);

// A UTC file time from calendar fields (milliseconds included).
uint64_t FakeFileTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
constexpr uint64_t kFileTimeUnitsPerMs = 10000;
