// The two writes of the time, zone and DST setter, built from its inputs:
// request 0x50 with the PC's local time, request 0x52 with the zone row,
// the zone offset and the daylight-saving state.
#pragma once

#include <cstdint>

#include "platform/os.h"
#include "platform/zones.h"
#include "tools/setter_options.h"

// The setter sends the time while the local clock's milliseconds lie in
// 250..300: the watch then takes it well away from a second boundary.
constexpr uint16_t kSetTimeWindowFirstMs = 250;
constexpr uint16_t kSetTimeWindowLastMs = 300;

// Waits until the local clock's milliseconds lie in the window and returns
// the last reading: sleeps until 2 ms before the window, then spins on the
// clock. The wait gives up (returning the reading it has) after 3 sleeps and
// 2^22 readings, when the clock moves by more than 1100 ms in either
// direction without entering the window, or at a stop request; a clock that
// runs normally reaches the window within one second, after one sleep.
OsSystemTime AwaitSetTimeWindow();

// Milliseconds from one reading of the local clock to a later one (0 when
// either cannot be converted).
int64_t LocalMsBetween(const OsSystemTime& earlier, const OsSystemTime& later);

// Where in the reading's second to set the watch, in 100 ns units: the
// reading's milliseconds + the correction + half the pass's average delay
// (halved toward zero).
int64_t SetTimeWithinSecond(const OsSystemTime& reading, int64_t correctionUnits,
                            int64_t averageDelayUnits);

// Fills request 0x50 (mask 0x18, tag 90) with `reading` moved so that its time
// within the second becomes `withinSecondUnits` (100 ns units); the sub-second
// count sent is truncated, so whole milliseconds give (ms * 32768) / 1000. A
// time outside the reading's second is noted with "\nms = %d\n" (the
// millisecond it falls in, counted from the start of the reading's second) on
// standard error and carried into the seconds, minutes, hours and date, so the
// watch still gets the right time. False, with the packet cleared, when the
// moved time cannot be formed (an invalid reading).
bool BuildSetTimeRequest(const OsSystemTime& reading, int64_t withinSecondUnits, uint8_t* packet);

// The DST option's mode as the zone request uses it: -1 (automatic) becomes 1
// when the system answers that daylight time is in force, 0 otherwise; other
// values stay.
int32_t ResolveDstMode(int32_t dstMode, ZoneDaylight daylight);
// ResolveDstMode with the system asked only when the mode is -1.
int32_t ResolvedDstMode(int32_t dstMode);

// Fills request 0x52 (tag 197) from the zone options (tzGiven, tzIndex,
// tzoffGiven, tzoffQuarters of `settings`), the watch's table type (1 or 2),
// the resolved DST mode, the row the Windows zone matched (negative: none) and
// the zone's Bias in minutes (used only when nothing matched). Byte 17 is the
// mask; 0 means the request is not to be sent. Returns the row number it placed
// in byte 2 (meaningful when mask bit 0x40 is set), for the "TZ_NDX%d" note.
int32_t BuildZoneRequest(const SetterSettings& settings, int32_t tableType, int32_t dstMode,
                         int32_t matchedRow, int32_t biasMinutes, uint8_t* packet);
