// The bounded name look-up (platform/portable/udp_resolve.cpp), the one wait
// of every system, over the test double's look-up on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_udp.h"
#include "platform/portable/stop.h"
#include "platform/udp.h"

namespace {

// Each row sets how long the test double's look-up takes, whether it fails, and an optional stop
// time, then checks the result, the reason text and the virtual time spent against a bound of 2000
// ms.
TEST(UdpResolve, AnswersWithinTheBoundAndSaysWhyOtherwise) {
  const struct {
    const char* name;
    uint32_t answersAfterMs;
    bool fails;
    uint32_t stopAfterMs;  // 0: no stop
    bool resolved;
    const char* why;
    uint32_t waitedMs;  // the virtual time the caller waited
  } cases[] = {
      {"at once", 0, false, 0, true, "", 0},
      {"just within the bound", 2000, false, 0, true, "", 2000},
      {"the system's refusal", 300, true, 0, false, "Name or service not known", 300},
      {"a resolver that hangs", 60000, false, 0, false, "no answer within 2000 ms", 2000},
      {"a stop ends the wait", 60000, false, 700, false, "stopped", 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three resets run on every row, so a stop or a slow resolver from the previous row cannot
    // carry over.
    FakeOsReset();
    FakeUdpReset();
    ClearStopRequest();
    FakeUdp().resolveMs = c.answersAfterMs;
    FakeUdp().resolveFails = c.fails;
    const uint64_t start = FakeOs().now;
    // stopAt is counted in file-time units: the 700 ms row stops at start plus 700 *
    // kFileTimeUnitsPerMs.
    if (c.stopAfterMs) FakeOs().stopAt = start + uint64_t{c.stopAfterMs} * kFileTimeUnitsPerMs;
    UdpAddress address;
    std::string why;
    EXPECT_EQ(UdpResolve("time.example", 123, 2000, &address, why), c.resolved);
    EXPECT_EQ(why, c.why);
    // The hanging resolver costs exactly the 2000 ms bound, not its 60000 ms, and a stop ends the
    // wait at its own time.
    EXPECT_EQ(FakeOs().now - start, uint64_t{c.waitedMs} * kFileTimeUnitsPerMs);
    if (c.resolved) {
      EXPECT_EQ(address.port, 123);
      EXPECT_EQ(address.ip[0], 127);
    }
    // Every row, failed or stopped ones too, asks the resolver exactly once.
    EXPECT_EQ(FakeUdp().resolvedHosts, std::vector<std::string>{"time.example"});
  }
  // Clears the last row's stop so that later tests do not start stopped.
  ClearStopRequest();
}

}  // namespace
