// The system clock's state as the kernel keeps it, read through the seam.
#include <gtest/gtest.h>
#include <sys/timex.h>

#include "platform/clock_state.h"

namespace {

TEST(ClockStatePosix, AgreesWithTheKernel) {
  timex before{};
  const int stateBefore = ntp_adjtime(&before);
  ASSERT_NE(stateBefore, -1);

  const SystemClockState state = ReadSystemClockState();
  ASSERT_TRUE(state.known);
  EXPECT_EQ(state.synchronised, stateBefore != TIME_ERROR && (before.status & STA_UNSYNC) == 0);
  EXPECT_GE(state.estimatedErrorMs, 0);
  EXPECT_GE(state.maxErrorMs, 0);
}

}  // namespace
