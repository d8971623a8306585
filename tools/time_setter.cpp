// ORV2SET, the time, zone and DST setter: in three measured passes sets the
// watch's clock to the PC's local time, then tells the extended firmware its
// zone row and daylight-saving state. "tempoff=" runs the temperature offset
// routine instead.
#include <cinttypes>
#include <cstring>

#include "link/sync.h"
#include "platform/os.h"
#include "platform/output.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "tools/setter_options.h"
#include "tools/setter_requests.h"
#include "tools/setter_status.h"
#include "tools/tempoff_routine.h"
#include "tools/tools.h"
#include "zones/clock.h"
#include "zones/watch_zones.h"

namespace {

constexpr int32_t kPassSamples = 12;
constexpr int32_t kFirmwareReadRetries = 4;
constexpr int32_t kWritePolls = 150;
constexpr uint32_t kWritePollIntervalMs = 10;
constexpr int kLastStep = 2;
// Added to the second set: the watch's sample is taken this much later than
// the midpoint of the exchange that measures it (see docs/benchmarks.md).
constexpr int32_t kSecondSetAllowanceMs = 25;
constexpr int kZoneNameSize = 256;

// The frame as the setter runs it: an access point that is not reached is a
// failure (-2), not a success.
ToolFrameValues SetterFrameValues() {
  ToolFrameValues values = kTimeSetterFrame;
  values.initialResult = kSetterNoAccessPoint;
  return values;
}

struct SetterRun {
  FrameRun frame;
  uint8_t firmware[kSyncPacketSize];    // reply to 0x43, kept for the run
  uint8_t timeReply[kSyncPacketSize];   // flush, time samples, 0x42
  uint8_t writeReply[kSyncPacketSize];  // replies to 0x50 and 0x52, not examined
  bool extended;                        // firmware kind byte 0xCC
  int32_t tableType;                    // 2 when extra3 byte 13 has bit 0x10
  int32_t correctionMs;
};

// Request 0x43 with 4 further attempts; true when the watch answered.
bool ReadFirmware(SetterRun& run) {
  uint8_t request[kSyncPacketSize];
  BeepBeforeBlockRead(3);
  BuildSimpleRequest(kRequestGetExtra3, request);
  if (!SyncExchange(run.frame.bufferStatus, request, run.firmware, kFirmwareReadRetries,
                    kTagExtra3) ||
      run.frame.bufferStatus != kBufferReplyWaiting) {
    return false;
  }
  PrintCue("3");
  PrintCue("\r");
  run.extended = run.firmware[kFirmwareKindPos] == kFirmwareKindExtended;
  run.tableType = (run.firmware[kFirmwareSecondPos] & kZoneTable2Bit) != 0 ? 2 : 1;
  return true;
}

// Request 0x42 after each series; its reply is read and not used.
void ReadExtra2(SetterRun& run) {
  uint8_t request[kSyncPacketSize];
  OsBeep(1000, 100);
  BuildSimpleRequest(kRequestGetExtra2, request);
  SendAndAwaitReply(run.frame.bufferStatus, request, run.timeReply, kWritePolls,
                    kWritePollIntervalMs);
  PrintCue("0");
}

// Request 0x50 with the local time, sent right after the clock's milliseconds
// entered the window. False when no time could be sent.
bool SendTime(SetterRun& run, const ClockStatistics& stats) {
  uint8_t request[kSyncPacketSize];
  const OsSystemTime reading = AwaitSetTimeWindow();
  const int64_t ms = SetTimeMilliseconds(reading, run.correctionMs, stats.averageDelayMs);
  if (!BuildSetTimeRequest(reading, ms, request)) return false;
  SendAndAwaitReply(run.frame.bufferStatus, request, run.writeReply, kWritePolls,
                    kWritePollIntervalMs);
  PrintCue("1");
  return true;
}

// Request 0x52 with the zone row, offset and DST state, when its mask is not 0.
void SendZone(SetterRun& run) {
  OsTimeZoneInformation zone{};
  if (DstMode == -1) DstMode = ResolveDstMode(DstMode, OsGetTimeZoneInformation(&zone));

  char name[kZoneNameSize] = {};
  const int32_t matched = MatchWindowsZoneToWatch(run.tableType, name, kZoneNameSize);
  int32_t bias = 0;
  if (matched == kWatchZoneNoMatch) {
    PrintCue("\nWindows TZ info does not match any in watch = %s\n", name);
    OsGetTimeZoneInformation(&zone);
    bias = zone.Bias;
  }

  uint8_t request[kSyncPacketSize];
  const int32_t row = BuildZoneRequest(run.tableType, DstMode, matched, bias, request);
  const uint8_t mask = request[17];
  if (mask != 0) {
    SendAndAwaitReply(run.frame.bufferStatus, request, run.writeReply, kWritePolls,
                      kWritePollIntervalMs);
  }
  if (mask & kMaskDst) PrintCue("DST%d", DstMode);
  if (mask & kMaskZoneIndex) PrintCue("TZ_NDX%d", row);
}

// One pass: 12 samples, the 0x42 read, the statistics, and the time (steps 0
// and 1) or the zone (step 2). True when the run goes on after it.
bool RunPass(SetterRun& run, int step) {
  const bool complete = TakeTimeSamples(
      kPassSamples, SubSecondPosition(run.firmware[kFirmwareKindPos]), run.frame.bufferStatus);
  if (complete) ReadExtra2(run);
  PrintCue("\n");

  const ClockStatistics stats = ComputeClockStatistics();
  if (stats.ok) {
    PrintResult("average diff = %" PRId64 " ms.   std. dev. = %4.1f ms.   average delay = %" PRId64
                " ms.\n",
                stats.averageMs, stats.stdDevMs, stats.averageDelayMs);
  }

  // Without a complete pass and its figures there is nothing to correct by.
  bool goOn = complete && stats.ok && run.frame.bufferStatus == kBufferReplyWaiting;
  if (step < kLastStep && goOn) {
    if (step == 1) run.correctionMs = kSecondSetAllowanceMs - static_cast<int32_t>(stats.averageMs);
    goOn = SendTime(run, stats);
  }
  if (step == kLastStep && run.extended) SendZone(run);
  PrintCue("\n");
  return goOn && run.frame.bufferStatus == kBufferReplyWaiting;
}

}  // namespace

int RunTimeSetter(int argc, char** argv) {
  const ToolFrameValues frame = SetterFrameValues();
  FrameAnnounce(frame);  // the setter never refuses redirected output

  const int tempoffCount = ParseSetterOptions(argc, argv);
  if (SetterOptionsRefused) return kSetterOptionRefused;
  if (tempoffCount > 0) return RunTempoffRoutine();

  FrameRemindTiming(frame);
  SetterRun run{};
  if (!FrameStart(frame, run.frame, run.timeReply)) return run.frame.result;

  run.frame.result = kSetterWatchSilent;
  if (ReadFirmware(run)) {
    for (int step = 0;; ++step) {
      if (!RunPass(run, step)) break;
      if (step == kLastStep) {
        PrintCue("DONE!\n");
        run.frame.result = kSetterDone;
        break;
      }
      PrintCue(step == 0 ? "second step\n" : "third step\n");
    }
  }
  return FrameEnd(frame, run.frame);
}
