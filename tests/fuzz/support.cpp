/*
 * Resets every test double and the product's process-wide state between fuzz inputs, and turns
 * input bytes into access-point answers and watch packets. FuzzResetAll must run first in each
 * input, because the console it clears holds what the input before wrote. Whether that console is
 * shown is read from the environment once per process.
 */
#include "fuzz/support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_profile.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_watch_clock.h"
#include "link/ap_commands.h"
#include "link/sync.h"
#include "platform/portable/startup.h"
#include "sync/time_samples.h"
#include "tools/setter_options.h"
#include "zones/zone_catalogue.h"

namespace {

// ORV_FUZZ_SHOW=1: each input's standard output and error go to the fuzzer's
// standard error, to see what a reproducer or a seed does.
void ShowConsole() {
  // An input that wrote nothing leaves no block on standard error.
  if (FakeOs().out.empty() && FakeOs().err.empty()) return;
  fprintf(stderr, "---- standard output\n%s---- standard error\n%s----\n", FakeOs().out.c_str(),
          FakeOs().err.c_str());
}

bool ShowWanted() {
  // The static lambda runs once per process, so atexit is registered once; at exit it shows the
  // last input's console, which no later reset would print.
  static const bool wanted = [] {
    const char* value = getenv("ORV_FUZZ_SHOW");
    // Unset, empty, or a value starting with '0' keeps the display off; any other value turns it
    // on.
    if (value == nullptr || *value == '\0' || *value == '0') return false;
    atexit(ShowConsole);
    return true;
  }();
  return wanted;
}

}  // namespace

void FuzzResetAll() {
  // This has to come before FakeOsReset, which clears the console the previous input left.
  if (ShowWanted()) ShowConsole();
  FakeOsReset();
  FakeApReset();
  FakeWatchClockReset();
  FakeAp().watch = nullptr;  // targets that want the clock watch install it again
  FakePortsReset();
  FakeProfileReset();
  FakeRegistryReset();
  ReleaseTimeZoneCatalogue();
  SetZoneStorageRealloc(nullptr);
  ClearTimeSamples();
  ApPortOpen = false;
  ApLastStatus = kApStatusOk;
  memset(g_apSendBuffer, 0, sizeof g_apSendBuffer);
  memset(g_apReplyBuffer, 0, sizeof g_apReplyBuffer);
  OutputRedirected = false;
  TimerPeriodMs = 1;
}

void FuzzListAccessPoint() { FakePorts().ports = {{5, kFakeAccessPointDescription}}; }

std::optional<FakeBytes> FuzzApAnswer(FuzzedDataProvider& input, const FakeBytes& frame) {
  // Byte 1 of the frame is the command code that the reply echoes; a frame shorter than two bytes
  // uses 0.
  const uint8_t code = frame.size() > 1 ? frame[1] : 0;
  // Once the input is used up this draws 0, so an exhausted input falls to the double's own
  // answer.
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 1: {
      const uint8_t status = input.ConsumeIntegral<uint8_t>();
      return FakeApReply(code, status, input.ConsumeBytes<uint8_t>(kSyncPacketSize));
    }
    case 2: return input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 40));
    case 3: return FakeBytes{};
    default: return std::nullopt;
  }
}

FakeBytes FuzzWatchPacket(FuzzedDataProvider& input) {
  FakeBytes packet = input.ConsumeBytes<uint8_t>(kSyncPacketSize);
  // Short input is padded with zeros, so the packet always has kSyncPacketSize bytes.
  packet.resize(kSyncPacketSize, 0);
  return packet;
}
