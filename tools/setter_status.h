// Exit statuses of ORV2SET when it sets the time (with "tempoff=" the
// temperature offset routine's results apply instead: tools/tempoff_routine.h).
#pragma once

#include <cstdint>

constexpr int32_t kSetterDone = 0;            // all three passes ran
constexpr int32_t kSetterWatchSilent = -1;    // 0x43 not answered, or a pass ended early
constexpr int32_t kSetterNoAccessPoint = -2;  // not found, port not opened, link not started
constexpr int32_t kSetterOptionRefused = -6;  // an argument's value does not fit; nothing sent
// The watch did not take the time: after a set, a pass measured it more than
// 2 s off (after the first set) or more than 100 ms from the +25 ms aimed at
// (the third pass), or found no usable sample in its replies.
constexpr int32_t kSetterNotTaken = -7;
// ntp= was given and the time server gave no usable reply: the user asked
// for true time, so no time was sent.
constexpr int32_t kSetterNoTrueTime = -8;
