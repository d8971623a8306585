// A watch for the setter's tests: the clock watch of tests/fakes/fake_watch_clock.h
// plus the writes it takes (request 0x50 time and temperature offset, 0x52
// zone), answered as the watch answers them: a time or zone write with the
// block after the write, a temperature offset write not at all.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_watch_clock.h"
#include "platform/output.h"
#include "platform/startup.h"
#include "tools/setter_options.h"
#include "tools/tools.h"

struct SetterWatchState {
  bool ignoreTime = false;     // time writes received but not applied
  bool ignoreTempoff = false;  // temperature offset writes received but not stored
  uint32_t processDelayMs = 0; // a time write takes effect this long after it arrived
  // Time writes applied, and the watch's offset right after each.
  std::vector<int64_t> offsetsAfterSet;
  // Called before the clock watch sees a request; return true to swallow it.
  std::function<bool(const FakeBytes& request)> swallow;
};

inline SetterWatchState& SetterWatch() {
  static SetterWatchState state;
  return state;
}

// The PC's local time now, in file-time units, by the fake's bias.
inline int64_t LocalNowUnits() {
  return static_cast<int64_t>(FakeOs().now) -
         static_cast<int64_t>(FakeOs().localBiasMinutes) * 60 * 1000 *
             static_cast<int64_t>(kFileTimeUnitsPerMs);
}

inline void ApplyTimeWrite(const FakeBytes& p) {
  const uint16_t count = static_cast<uint16_t>(p[8] | p[9] << 8);
  const int year = p[14] | p[15] << 8;
  const int64_t sent =
      static_cast<int64_t>(FakeFileTime(year, p[16], p[13], p[10], p[11], p[12])) +
      static_cast<int64_t>(count) * 10000000 / 32768;
  const int64_t takesEffect =
      LocalNowUnits() + static_cast<int64_t>(SetterWatch().processDelayMs) * kFileTimeUnitsPerMs;
  // The clock watch keeps whole milliseconds; round to the nearest.
  const int64_t units = sent - takesEffect;
  const int64_t ms = (units >= 0 ? units + 5000 : units - 5000) / 10000;
  FakeWatchClock().offsetMs = ms;
  SetterWatch().offsetsAfterSet.push_back(ms);
}

inline std::vector<FakeBytes> SetterWatchAnswer(const FakeBytes& request,
                                                const std::function<std::vector<FakeBytes>(
                                                    const FakeBytes&)>& clockWatch) {
  SetterWatchState& w = SetterWatch();
  if (w.swallow && w.swallow(request)) return {};
  const uint8_t mask = request[17];
  if (request[0] == 0x50) {
    if (!FakeWatchClock().answers) return {};
    if ((mask & 0x04) && !w.ignoreTempoff) {
      FakeWatchClock().blocks[0].resize(19, 0);
      FakeWatchClock().blocks[0][6] = request[6];
      FakeWatchClock().blocks[0][7] = request[7];
    }
    if (!(mask & 0x18)) return {};
    if (!w.ignoreTime) ApplyTimeWrite(request);
    FakeBytes reply = FakeWatchClock().blocks[0];
    reply.resize(19, 0);
    reply[0] = 0x50;
    reply[18] = 90;
    FakeAp().watchReplyDelayMs = FakeWatchClock().replyDelayMs;
    return {reply};
  }
  if (request[0] == 0x52) {
    if (!FakeWatchClock().answers) return {};
    FakeBytes& block = FakeWatchClock().blocks[2];
    block.resize(19, 0);
    if (mask & 0x20) block[1] = request[1];
    if (mask & 0x40) block[2] = request[2];
    if (mask & 0x80) block[3] = request[3];
    if (!(mask & 0xE0)) return {};
    FakeBytes reply = block;
    reply[0] = 0x52;
    reply[18] = 197;
    FakeAp().watchReplyDelayMs = FakeWatchClock().replyDelayMs;
    return {reply};
  }
  return clockWatch(request);
}

// A fresh world: console, access point on COM5, clock watch with the write
// handling above, default options, an empty registry, standard output on the
// console. The PC's clock moves 0.1 ms per reading so that spins progress.
inline void ResetSetterWorld() {
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  FakeRegistryReset();
  ResetSetterOptions();
  OutputRedirected = false;
  FakePorts().ports = {{5, kFakeAccessPointDescription}};
  FakeOs().readAdvance = 1000;
  SetterWatch() = SetterWatchState();
  FakeWatchClockReset();
  auto clockWatch = FakeAp().watch;
  FakeAp().watch = [clockWatch](const FakeBytes& request) {
    return SetterWatchAnswer(request, clockWatch);
  };
  // extra0 holds a temperature offset of -12 (0xFFF4).
  FakeWatchClock().blocks[0] = FakeWatchPacket({{6, 0xF4}, {7, 0xFF}});
}

inline int RunSetter(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "ORV2SET.exe";
  argv.push_back(&program[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  return RunTimeSetter(static_cast<int>(argv.size()), argv.data());
}

inline std::vector<FakeBytes> WatchRequestsWithCode(uint8_t code) {
  std::vector<FakeBytes> found;
  for (const FakeBytes& request : FakeAp().watchRequests)
    if (request[0] == code) found.push_back(request);
  return found;
}

inline std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

inline std::string SetterBanner() {
  char text[128];
  snprintf(text, sizeof text, "ORV2SET / TAMB8SET (time/TZ/DST setter) built %s\n", BuildDate());
  return text;
}

constexpr const char* kSetterReminder =
    "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n";
constexpr const char* kSetterWaitMessage =
    "Simplicity protocol started - now start watch in sync mode and wait about 45s.\n";
constexpr const char* kTempoffWaitMessage =
    "Simplicity protocol started - now start watch in sync mode\n";
