// The world of the setter's tests: the clock watch of
// tests/fakes/fake_watch_clock.h with the writes it takes (request 0x50 time
// and temperature offset, 0x52 zone).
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
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "tools/setter_options.h"
#include "tools/tools.h"

// The setter's watch is the clock watch with its write handling; the name
// stays for the setter's tests.
inline FakeWatchClockState& SetterWatch() { return FakeWatchClock(); }

// A fresh world: console, access point on COM5, clock watch that answers a
// write with the updated block, default options, an empty registry, standard output on the
// console. The PC's clock moves 0.1 ms per reading so that spins progress.
inline void ResetSetterWorld() {
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  FakeRegistryReset();
  OutputRedirected = false;
  FakePorts().ports = {{5, kFakeAccessPointDescription}};
  FakeOs().readAdvance = 1000;
  FakeWatchClockReset();
  FakeWatchClock().writeAnswer = FakeWriteAnswer::UpdatedBlock;
  // extra0 holds a temperature offset of -12 (0xFFF4).
  FakeWatchClock().blocks[0] = FakeWatchPacket({{6, 0xF4}, {7, 0xFF}});
}

inline int RunSetter(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "ORV2SET.exe";
  argv.push_back(&program[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  // As the program's entry does: the common arguments (log=) from the same words.
  const int argc = static_cast<int>(argv.size());
  return RunTimeSetter(argc, argv.data(), ParseProgramArgs(argc, argv.data()));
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
