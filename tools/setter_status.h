// Exit statuses of ORV2SET when it sets the time (with "tempoff=" the
// temperature offset routine's results apply instead: tools/tempoff_routine.h).
#pragma once

#include <cstdint>

constexpr int32_t kSetterDone = 0;            // all three passes ran
constexpr int32_t kSetterWatchSilent = -1;    // 0x43 not answered, or a pass ended early
constexpr int32_t kSetterNoAccessPoint = -2;  // not found, port not opened, link not started
constexpr int32_t kSetterOptionRefused = -6;  // an argument's value does not fit; nothing sent
