#include "tools/setter_requests.h"

#include <cstring>

#include "platform/portable/output.h"
#include "platform/portable/stop.h"
#include "sync/requests.h"
#include "zones/clock.h"

namespace {

constexpr int64_t kSpinGiveUpMs = 1100;
// The spin covers the last milliseconds before the window and a sleep that
// ends early; a stuck clock ends it after this many readings.
constexpr uint32_t kSpinMaxReadings = 1u << 22;
constexpr uint32_t kSpinLeadMs = 2;
// One sleep reaches the window; more only for a clock that jumps.
constexpr int kMaxWindowSleeps = 3;

bool InWindow(const OsSystemTime& t) {
  return t.wMilliseconds >= kSetTimeWindowFirstMs && t.wMilliseconds <= kSetTimeWindowLastMs;
}

// Milliseconds from the reading to the window's first millisecond.
uint32_t MsToWindow(const OsSystemTime& t) {
  return (kSetTimeWindowFirstMs + 1000u - t.wMilliseconds % 1000u) % 1000u;
}

}  // namespace

OsSystemTime AwaitSetTimeWindow() {
  OsSystemTime reading{};
  OsGetLocalTime(&reading);
  uint64_t start = 0;
  const bool startKnown = OsSystemTimeToFileTime(&reading, &start);
  int sleeps = 0;
  for (uint32_t readings = 1; !InWindow(reading) && readings < kSpinMaxReadings && !StopRequested();
       ++readings) {
    // Sleeping, not spinning, until shortly before the window: the wait runs
    // at the timing priority and must not hold the processor for a second.
    const uint32_t toWindow = MsToWindow(reading);
    if (toWindow > kSpinLeadMs && sleeps < kMaxWindowSleeps) {
      ++sleeps;
      OsSleep(toWindow - kSpinLeadMs);
    }
    OsGetLocalTime(&reading);
    if (InWindow(reading)) break;
    uint64_t now = 0;
    if (startKnown && OsSystemTimeToFileTime(&reading, &now)) {
      int64_t moved = FileTimeDiff(now, start) / kFileTimeUnitsPerMillisecond;
      if (moved > kSpinGiveUpMs || moved < -kSpinGiveUpMs) break;
    }
  }
  return reading;
}

int64_t LocalMsBetween(const OsSystemTime& earlier, const OsSystemTime& later) {
  uint64_t from = 0, to = 0;
  if (!OsSystemTimeToFileTime(&earlier, &from) || !OsSystemTimeToFileTime(&later, &to)) return 0;
  return FileTimeDiff(to, from) / kFileTimeUnitsPerMillisecond;
}

int64_t SetTimeWithinSecond(const OsSystemTime& reading, int64_t correctionUnits,
                            int64_t averageDelayUnits) {
  return static_cast<int64_t>(reading.wMilliseconds) * kFileTimeUnitsPerMillisecond +
         correctionUnits + averageDelayUnits / 2;
}

bool BuildSetTimeRequest(const OsSystemTime& reading, int64_t withinSecondUnits, uint8_t* packet) {
  memset(packet, 0, kSyncPacketSize);
  if (withinSecondUnits < 0 || withinSecondUnits >= kFileTimeUnitsPerSecond) {
    int64_t ms = withinSecondUnits / kFileTimeUnitsPerMillisecond;
    if (ms * kFileTimeUnitsPerMillisecond > withinSecondUnits) --ms;  // the millisecond it falls in
    PrintCue("\nms = %d\n", static_cast<int>(ms));
  }
  // Move the whole reading, not just its millisecond field, so that a
  // correction past either end of the second carries into the date.
  uint64_t at = 0;
  if (!OsSystemTimeToFileTime(&reading, &at)) return false;
  FileTimeAdd(at, withinSecondUnits -
                      static_cast<int64_t>(reading.wMilliseconds) * kFileTimeUnitsPerMillisecond);
  OsSystemTime sent{};
  if (!OsFileTimeToSystemTime(at, &sent)) return false;
  // File times count whole seconds from 1601, so the remainder is the time
  // within the second sent.
  const int64_t withinSentSecond = static_cast<int64_t>(at % kFileTimeUnitsPerSecond);
  BuildSetTime(static_cast<uint16_t>(UnitsToSubSecond(withinSentSecond)), sent, packet);
  return true;
}

int32_t ResolveDstMode(int32_t dstMode, ZoneDaylight daylight) {
  if (dstMode != -1) return dstMode;
  return daylight == ZoneDaylight::kDaylight ? 1 : 0;
}

int32_t ResolvedDstMode(int32_t dstMode) {
  if (dstMode != -1) return dstMode;
  ZoneInForce zone;
  ReadZoneInForce(&zone);
  return ResolveDstMode(dstMode, zone.daylight);
}

int32_t BuildZoneRequest(const SetterSettings& settings, int32_t tableType, int32_t dstMode,
                         int32_t matchedRow, int32_t biasMinutes, uint8_t* packet) {
  uint8_t mask = 0;
  uint8_t dstCode = 0;
  int8_t offsetQuarters = 0;

  if (dstMode == 0 || dstMode == 1) {
    mask |= kMaskDst;
    dstCode = static_cast<uint8_t>(dstMode - 2);
  }

  int32_t row = matchedRow;
  if (matchedRow < 0) {
    // No row for the zone in force: send its bare standard offset instead.
    offsetQuarters = static_cast<int8_t>(-static_cast<int64_t>(biasMinutes) / 15);
    mask |= kMaskZoneOffset;
    row = -1;
  }
  if (settings.tzGiven) row = settings.tzIndex;
  if (settings.tzoffGiven) {
    offsetQuarters = static_cast<int8_t>(settings.tzoffQuarters);
    mask |= kMaskZoneOffset;
  }

  uint8_t rowByte = 0;
  if (row >= -1) {
    mask |= kMaskZoneIndex;
    rowByte = static_cast<uint8_t>(row & 0xFF);
  }
  // A type-2 row carries its own daylight rule; the DST code stays in byte 3
  // but the watch is told not to take it.
  if (tableType == 2 && row >= 0) mask &= static_cast<uint8_t>(~kMaskDst);

  BuildSetExtra2Zone(offsetQuarters, static_cast<int8_t>(rowByte), dstCode, mask, packet);
  return row;
}
