// ORV2SET, the time, zone and DST setter: in three measured passes sets the
// watch's clock to the PC's local time, then tells the extended firmware its
// zone row and daylight-saving state. "tempoff=" runs the temperature offset
// routine instead. With ntp=HOST the time sent is the PC's local time
// corrected by the PC's offset from that time server, so the watch ends on
// true local time. With log=FILE a mark in the watch's rate log records that
// the clock was set.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "platform/zones.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "sync/time_samples.h"
#include "tools/clock_measurement.h"
#include "tools/clock_report.h"
#include "tools/help.h"
#include "tools/rate_logging.h"
#include "tools/setter_options.h"
#include "tools/setter_requests.h"
#include "tools/tempoff_routine.h"
#include "tools/tools.h"
#include "tools/true_time.h"
#include "zones/clock.h"
#include "zones/watch_zones.h"

namespace {

constexpr int32_t kPassSamples = 12;
constexpr int32_t kFirmwareReadRetries = 4;
// The first read waits this long for the user to start sync mode.
constexpr uint32_t kFirstReadWaitMs = SyncExchangeWaitMs(kFirmwareReadRetries);
constexpr int32_t kWritePolls = 150;
constexpr uint32_t kWritePollIntervalMs = 10;
constexpr int kLastStep = 2;
// Added to the second set: the watch's sample is taken this much later than
// the midpoint of the exchange that measures it (see docs/benchmarks.md).
constexpr int32_t kSecondSetAllowanceMs = 25;
constexpr int kZoneNameSize = 256;
// A pass after the first set that still measures the watch further off than
// this: the set did not take (a watch applying writes up to a second late
// stays well inside it).
constexpr int64_t kFirstSetTakenMs = 2000;
// A watch the second pass measures within this of where the first pass found
// it kept its clock (a pass's average varies by a few ms): the first set did
// not take, however close to the aim the watch was. A correction computed
// from it would aim the second set off by the watch's whole error.
constexpr int64_t kUnchangedMs = 20;
// The third pass must find the watch within this of the allowance aimed at:
// a watch that kept its clock, however close it happened to be, is not set.
constexpr int64_t kResultToleranceMs = 100;
// A time write held up longer than kSlowQueryMs is sent again, this many
// times in all (the last one goes out however slow).
constexpr int kTimeWriteAttempts = 3;
// A pass that goes on to the next one.
constexpr int32_t kPassGoesOn = 1;

const char* const kPassNames[] = {"first", "second", "third"};

struct SetterRun {
  uint8_t firmware[kSyncPacketSize];    // reply to 0x43, kept for the run
  uint8_t timeReply[kSyncPacketSize];   // flush, time samples, 0x42
  uint8_t writeReply[kSyncPacketSize];  // replies to 0x50 and 0x52, not examined
  bool extended;                        // firmware kind byte 0xCC
  int32_t tableType;                    // 2 when extra3 byte 13 has bit 0x10
  int64_t correctionUnits;              // 100 ns units, against the time aimed at
  // The PC's clock against a time server (ntp=): the time aimed at is the
  // PC's plus the offset (server minus PC); 0 without a server.
  NtpClockReading trueTime;
  std::string noTrueTime;  // why trueTime is not usable
  int64_t trueTimeUnits;
  bool timeWriteSent;       // a time write went out: the clock may have changed
  bool firstPassMeasured;   // the first pass's average is known
  int64_t firstPassMs;      // the watch against the PC before the first set
  SetterSettings settings;  // from the command line
};

// Request 0x43 with 4 further attempts; true when the watch answered.
bool ReadFirmware(SetterRun& run, uint16_t& bufferStatus) {
  uint8_t request[kSyncPacketSize];
  BeepBeforeBlockRead(3);
  BuildSimpleRequest(kRequestGetExtra3, request);
  if (!SyncExchange(bufferStatus, request, run.firmware, kFirmwareReadRetries, kTagExtra3) ||
      bufferStatus != kBufferReplyWaiting) {
    return false;
  }
  PrintCue("3");
  PrintCue("\r");
  run.extended = run.firmware[kFirmwareKindPos] == kFirmwareKindExtended;
  run.tableType = (run.firmware[kFirmwareSecondPos] & kZoneTable2Bit) != 0 ? 2 : 1;
  return true;
}

// Request 0x42 after each series; its reply is read and not used.
void ReadExtra2(SetterRun& run, uint16_t& bufferStatus) {
  uint8_t request[kSyncPacketSize];
  OsBeep(1000, 100);
  BuildSimpleRequest(kRequestGetExtra2, request);
  SendAndAwaitReply(bufferStatus, request, run.timeReply, kWritePolls, kWritePollIntervalMs);
  PrintCue("0");
}

// Request 0x50 with the local time, sent right after the clock's milliseconds
// entered the window. False when no time could be sent. A write that took
// longer than kSlowQueryMs from the clock's reading to the access point's
// answer may have carried a time that stale (the process was held up between
// the two): it is sent again with a fresh reading, kTimeWriteAttempts in all;
// the watch takes the last. A watch may answer the write with nothing, an
// acknowledgement or its updated block: the answer is awaited (bounded) but
// judges nothing, and whatever is left of it is dropped so that the next pass
// reads only time replies. The next pass measures whether the time was taken.
bool SendTime(SetterRun& run, const ClockStatistics& stats) {
  uint8_t request[kSyncPacketSize];
  for (int attempt = 0; attempt < kTimeWriteAttempts; ++attempt) {
    // The window wait and the send are timed: at the timing priority, and
    // back to normal before the answer is awaited.
    OsSetTimingPriority(true);
    const OsSystemTime reading = AwaitSetTimeWindow();
    const int64_t withinSecond = SetTimeWithinSecond(
        reading, run.correctionUnits + run.trueTimeUnits, stats.averageDelayUnits);
    // A stop during the wait sends nothing.
    if (FrameInterrupted() || !BuildSetTimeRequest(reading, withinSecond, request)) {
      OsSetTimingPriority(false);
      return run.timeWriteSent;
    }
    RUX_SYNC_SendPacket(request);
    OsSystemTime answered{};
    OsGetLocalTime(&answered);
    OsSetTimingPriority(false);
    // A stop that came after the look above held the write back: nothing sent.
    if (!SyncLastPacketWritten()) return run.timeWriteSent;
    run.timeWriteSent = true;
    if (LocalMsBetween(reading, answered) <= kSlowQueryMs) break;
  }
  uint16_t writeStatus = 0;
  AwaitReply(writeStatus, run.writeReply, kWritePolls, kWritePollIntervalMs);
  DiscardWaitingReplies();
  PrintCue("1");
  return true;
}

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// How a pass that measured (all 12 samples and the 0x42 read done) ends.
// The first pass judges nothing: its set needs only the delay.
enum class Measured { GoesOn, NoUsableTime, FirstSetNotTaken, ResultOff };

// The passes measure the watch against the PC; with a time server the watch
// was set to the PC's time plus the offset, so that is where it is expected.
// `aimMs` is the offset in whole ms (0 without a server).
Measured JudgeMeasurement(int step, const ClockStatistics& stats, int64_t aimMs,
                          const SetterRun& run) {
  if (step == 0) return Measured::GoesOn;
  if (!stats.ok) return Measured::NoUsableTime;
  if (step == 1 && Distance(stats.averageMs, aimMs) > kFirstSetTakenMs)
    return Measured::FirstSetNotTaken;
  if (step == 1 && run.firstPassMeasured && Distance(run.firstPassMs, aimMs) > kResultToleranceMs &&
      Distance(stats.averageMs, run.firstPassMs) <= kUnchangedMs)
    return Measured::FirstSetNotTaken;
  if (step == kLastStep &&
      Distance(stats.averageMs, kSecondSetAllowanceMs + aimMs) > kResultToleranceMs)
    return Measured::ResultOff;
  return Measured::GoesOn;
}

// The offset of the time aimed at from the PC's, to the nearest ms.
int64_t AimMs(const SetterRun& run) { return UnitsToNearestMs(run.trueTimeUnits); }

// A failure message claims only what the run saw: "not set" when no time went
// out or the watch was measured unchanged after it; once a time went out and
// no pass after it measured the watch, that it may have been set, and how to
// check.
void ReportMaySet(const char* what) {
  PrintFailure("The watch's clock may have been set: %s. Check it with %s.\n", what,
               ProgramName(ProgramId::kGet).c_str());
}

// The failure message of a pass that measured the watch and ends the run,
// last on both streams.
void ReportMeasuredOff(int step, Measured measured, const ClockStatistics& stats, int64_t aimMs,
                       const SetterRun& run) {
  char what[160];
  switch (measured) {
    case Measured::NoUsableTime:
      snprintf(what, sizeof what,
               "after the %s set the %s pass found no usable time in the "
               "watch's replies",
               step == 1 ? "first" : "second", kPassNames[step]);
      ReportMaySet(what);
      break;
    case Measured::FirstSetNotTaken:
      if (run.firstPassMeasured && Distance(stats.averageMs, run.firstPassMs) <= kUnchangedMs) {
        PrintFailure("The watch's clock was not set: after the first set it is still %" PRId64
                     " ms off.\n",
                     stats.averageMs);
      } else {
        PrintFailure(
            "The watch's clock did not take the time sent: after the first set the "
            "second pass measures it %" PRId64 " ms off, not %" PRId64 " ms.\n",
            stats.averageMs, aimMs);
      }
      break;
    case Measured::ResultOff:
      PrintFailure(
          "The watch's clock is not where it was aimed: the third pass measures it %" PRId64
          " ms off, not %" PRId64 " ms.\n",
          stats.averageMs, kSecondSetAllowanceMs + aimMs);
      break;
    case Measured::GoesOn: break;
  }
}

// The failure message of a pass that ended before it measured the watch.
void ReportPassEnded(int step, ClockPass pass, const SetterRun& run) {
  char what[160];
  snprintf(what, sizeof what, "the %s pass ended early (%s)", kPassNames[step],
           pass == ClockPass::kNoSeries ? "the watch's time samples did not agree"
                                        : "the watch stopped answering or sent no time sample");
  if (run.timeWriteSent) {
    ReportMaySet(what);
  } else {
    PrintFailure("The watch's clock was not set: %s.\n", what);
  }
}

// Request 0x52 with the zone row, offset and DST state, when its mask is not 0.
void SendZone(SetterRun& run, uint16_t& bufferStatus) {
  const int32_t dstMode = ResolvedDstMode(run.settings.dstMode);

  char name[kZoneNameSize] = {};
  const int32_t matched = MatchWindowsZoneToWatch(run.tableType, name, kZoneNameSize);
  int32_t bias = 0;
  if (matched == kWatchZoneNoMatch) {
    PrintCue("\nWindows TZ info does not match any in watch = %s\n", name);
    ZoneInForce zone;
    ReadZoneInForce(&zone);
    bias = zone.rules.Bias;
  }

  uint8_t request[kSyncPacketSize];
  const int32_t row =
      BuildZoneRequest(run.settings, run.tableType, dstMode, matched, bias, request);
  const uint8_t mask = request[17];
  if (FrameInterrupted()) return;  // no zone after a stop
  if (mask != 0) {
    SendAndAwaitReply(bufferStatus, request, run.writeReply, kWritePolls, kWritePollIntervalMs);
  }
  if (mask & kMaskDst) PrintCue("DST%d", dstMode);
  if (mask & kMaskZoneIndex) PrintCue("TZ_NDX%d", row);
}

// After the third pass: the watch against UTC, beside the pass's line against
// the PC. The time aimed at is +25 ms against UTC, as the pass's is against
// the PC. The server's figure was taken before the first pass, so its bound
// has grown by the PC clock's possible drift since.
void PrintResultAgainstUtc(const SetterRun& run, const ClockStatistics& stats) {
  const NtpClockReading trueTime = NtpReadingAged(run.trueTime);
  PrintPcClockLine(trueTime);
  const WatchAgainstUtc watch =
      WatchAgainstTrueTime(trueTime, stats.averageUnits, stats.averageDelayUnits);
  PrintResult("watch minus UTC = %+.1f ms (within %.1f ms), aimed at %+d ms.\n",
              watch.watchMinusUtcMs, watch.boundMs, kSecondSetAllowanceMs);
}

// With a time server, its offset before anything is written: false (the run
// sends no time), with the reason in run.noTrueTime, when it gave no usable
// reply.
bool TakeTrueTime(SetterRun& run) {
  if (!NtpSessionActive()) return true;
  run.trueTime = FinishTrueTime(run.noTrueTime);
  if (!run.trueTime.usable) return false;
  run.trueTimeUnits =
      static_cast<int64_t>(std::llround(run.trueTime.offsetMs * kFileTimeUnitsPerMillisecond));
  return true;
}

// One pass: 12 samples, the 0x42 read, the statistics, and the time (steps 0
// and 1) or the zone (step 2). Returns kPassGoesOn when the run goes on (or,
// after the third pass, is done), else the run's result.
int32_t RunPass(SetterRun& run, uint16_t& bufferStatus, int step) {
  const ClockPass pass = MeasureWatchClock(
      kPassSamples, SubSecondPosition(run.firmware[kFirmwareKindPos]), bufferStatus);
  const bool complete = pass == ClockPass::kComplete;
  if (complete) ReadExtra2(run, bufferStatus);
  PrintCue("\n");

  // Samples that never agreed as one series measure nothing: no figures.
  const ClockStatistics stats = pass == ClockPass::kNoSeries
                                    ? ClockStatistics{}
                                    : PrintClockEstimate(EstimateClock(TimeSamples()));
  if (stats.ok) {
    PrintResult("average diff = %" PRId64 " ms.   std. dev. = %4.1f ms.   average delay = %" PRId64
                " ms.\n",
                stats.averageMs, stats.stdDevMs, stats.averageDelayMs);
  }

  // A pass that ended early sends no time: there is nothing to correct by.
  const bool passComplete = complete && bufferStatus == kBufferReplyWaiting;
  const Measured measured =
      passComplete ? JudgeMeasurement(step, stats, AimMs(run), run) : Measured::GoesOn;
  if (step == 0 && passComplete && stats.ok) {
    run.firstPassMeasured = true;
    run.firstPassMs = stats.averageMs;
  }
  bool timeSent = true;
  if (step < kLastStep && passComplete && measured == Measured::GoesOn) {
    if (step == 1) {
      // The first set's error is what the pass measures beyond the time aimed at.
      run.correctionUnits = int64_t{kSecondSetAllowanceMs} * kFileTimeUnitsPerMillisecond -
                            (stats.averageUnits - run.trueTimeUnits);
    }
    timeSent = SendTime(run, stats);
  }
  if (step == kLastStep && run.extended) SendZone(run, bufferStatus);
  PrintCue("\n");
  if (step == kLastStep && passComplete && stats.ok && run.trueTime.usable)
    PrintResultAgainstUtc(run, stats);

  if (FrameInterrupted()) return kResultInterrupted;

  if (!passComplete) {
    ReportPassEnded(step, pass, run);
    return kSetWatchSilent;
  }
  if (measured != Measured::GoesOn) {
    ReportMeasuredOff(step, measured, stats, AimMs(run), run);
    return kSetNotTaken;
  }
  if (!timeSent) {
    PrintFailure("The watch's clock was not set: the PC's local time could not be read.\n");
    return kSetWatchSilent;
  }
  return kPassGoesOn;
}

// The rate log's mark for a run that sent a time: the watch's offset starts
// afresh from here, so no rate is fitted across it.
void MarkClockSet(const ProgramArgs& args, const SetterRun& run, int32_t result) {
  if (!run.timeWriteSent) return;
  std::string detail = "set to the PC's local time";
  if (run.trueTime.usable) {
    char figure[48];
    snprintf(figure, sizeof figure, "%+.1f", PcMinusServerMs(run.trueTime));
    detail = "set to true local time (PC clock " + std::string(figure) + " ms from " +
             run.trueTime.server + ")";
  }
  AppendRateMark(args.log, RateRecordKind::kClockSet,
                 result == kSetDone ? detail : UnconfirmedDetail(detail));
}

void ReportInterrupted(const SetterRun& run) {
  if (run.timeWriteSent) {
    PrintFailure("Interrupted after the time was sent; the watch's clock was not confirmed.\n");
  } else {
    PrintFailure("Interrupted: the watch's clock was not set.\n");
  }
}

// Before the link: the options, the log= path and the time server. False
// ends the run with `status`: an argument refused, or the result of the
// temperature offset routine, which "tempoff=" runs in the setter's place.
bool PrepareSetter(int argc, char** argv, const ProgramArgs& args, SetterRun& run,
                   int32_t& status) {
  const SetterCommandLine options = ParseSetterOptions(argc, argv);
  status = kSetArgumentRefused;
  if (options.refused || !CheckLogArgument(args)) return false;
  if (options.tempoffCount > 0) {
    status = RunTempoffRoutine(options.settings.tempoffValue, args);
    return false;
  }
  run.settings = options.settings;
  return BeginTrueTime(args);
}

// The work: the server's figure first (without it nothing is written), the
// firmware block, then the three passes. Returns the run's result.
int32_t SetWatch(SetterRun& run, uint16_t& bufferStatus) {
  if (!TakeTrueTime(run)) return FrameInterrupted() ? kResultInterrupted : kSetNoTrueTime;
  if (!ReadFirmware(run, bufferStatus)) {
    if (FrameInterrupted()) return kResultInterrupted;
    PrintFailure("The watch's clock was not set: the watch did not answer.\n");
    return kSetWatchSilent;
  }
  for (int step = 0;; ++step) {
    const int32_t verdict = RunPass(run, bufferStatus, step);
    if (verdict != kPassGoesOn) return verdict;
    if (step == kLastStep) {
      PrintCue("DONE!\n");
      return kSetDone;
    }
    PrintCue(step == 0 ? "second step\n" : "third step\n");
  }
}

// Once the port is closed: the rate log's mark, and a run that wanted true
// time and had none says so last.
void FinishSetting(const ProgramArgs& args, const SetterRun& run, int32_t result) {
  MarkClockSet(args, run, result);
  if (result != kSetNoTrueTime) return;
  PrintFailure(
      "The watch's clock was not set: ntp= asks for true time, and there is none: "
      "%s.\n",
      NoTrueTimeReason(run.trueTime, run.noTrueTime).c_str());
}

}  // namespace

int RunTimeSetter(int argc, char** argv, const ProgramArgs& args) {
  SetterRun run{};
  FrameTool tool;
  tool.beforeLink = [&](int32_t& status) { return PrepareSetter(argc, argv, args, run, status); };
  tool.flushBuffer = run.timeReply;
  tool.work = [&](FrameRun& frame) { frame.result = SetWatch(run, frame.bufferStatus); };
  tool.afterClose = [&](int32_t result) { FinishSetting(args, run, result); };
  tool.reportInterrupted = [&] { ReportInterrupted(run); };
  tool.firstWaitMs = kFirstReadWaitMs;
  return RunInFrame(kTimeSetterFrame, args.port, tool);
}
