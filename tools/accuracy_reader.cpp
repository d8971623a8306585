// ORV2GET, the accuracy reader: reads the watch's information blocks, takes
// one pass of 22 time samples and prints how far the watch's clock is from the
// PC's, with the information blocks decoded field by field. With ntp=HOST the
// PC's clock is measured against that time server in the frame's pauses and
// the watch is given against UTC as well. With log=FILE the reading is
// appended to the watch's rate log.
#include <cinttypes>
#include <cstring>

#include "link/sync.h"
#include "platform/portable/output.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "sync/time_samples.h"
#include "tools/clock_measurement.h"
#include "tools/clock_report.h"
#include "tools/rate_logging.h"
#include "tools/tools.h"
#include "tools/true_time.h"
#include "tools/unknown_arguments.h"
#include "zones/clock.h"

namespace {

constexpr int32_t kAccuracySamples = 22;

// Further attempts of each information request: the first read also waits
// for the user to start sync mode, so it gets more.
constexpr int32_t InformationRetries(int block) { return block == 0 ? 4 : 2; }
constexpr uint32_t kFirstReadWaitMs = SyncExchangeWaitMs(InformationRetries(0));

// Requests 0x40 to 0x43, and 0x44 on the extended firmware, each through
// SyncExchange with its beep and digit. Stops at the first that is not done;
// returns true when all were.
bool ReadInformationBlocks(uint16_t& bufferStatus, uint8_t (*replies)[kSyncPacketSize]) {
  uint8_t request[kSyncPacketSize];
  for (int block = 0; block < kBlockCount; ++block) {
    if (block == 4 && replies[3][kFirmwareKindPos] != kFirmwareKindExtended) break;
    BeepBeforeBlockRead(block);
    BuildSimpleRequest(static_cast<uint8_t>(kRequestGetExtra0 + block), request);
    const bool exchanged = SyncExchange(bufferStatus, request, replies[block],
                                        InformationRetries(block), BlockTag(block));
    if (!exchanged || bufferStatus != kBufferReplyWaiting) return false;
    PrintCue("%d", block);
  }
  PrintCue("\r");
  return true;
}

void PrintInformationLines(const uint8_t (*replies)[kSyncPacketSize]) {
  PrintExtra0Line(replies[0]);
  PrintExtra1Line(replies[1]);
  PrintExtra2Line(replies[2]);
  PrintExtra3LineAccuracyReader(replies[3]);
  if (replies[3][kFirmwareKindPos] == kFirmwareKindExtended) PrintExtra4Line(replies[4]);
}

// The reading for the rate log, stamped with the send time of its first
// counted sample (the time the "UTC time" line shows).
RateRecord RateReading(const ClockEstimate& estimate, uint8_t firmwareKind) {
  const ClockStatistics& stats = estimate.figures;
  return MakeRateReading(estimate.firstUsedSendTime, stats.averageUnits, stats.stdDevMs,
                         stats.averageDelayUnits, stats.used,
                         firmwareKind == kFirmwareKindExtended ? "extended" : "standard");
}

// The PC's clock against the server and the watch against UTC, or a note
// saying why there is no such figure (`noTrueTime`, the reason FinishTrueTime gave).
void ReportAgainstTrueTime(const NtpClockReading& trueTime, const ClockStatistics& stats,
                           const std::string& noTrueTime) {
  if (!trueTime.usable) {
    NoteNoTrueTime(trueTime, noTrueTime);
    return;
  }
  PrintPcClockLine(trueTime);
  const WatchAgainstUtc watch =
      WatchAgainstTrueTime(trueTime, stats.averageUnits, stats.averageDelayUnits);
  PrintResult("watch minus UTC = %+.1f ms (within %.1f ms)\n", watch.watchMinusUtcMs,
              watch.boundMs);
}

// What one run of the reader gets: the information blocks, the pass, and
// once the link has stopped, the figures.
struct Reading {
  uint8_t replies[kBlockCount][kSyncPacketSize];
  ClockPass pass;
  ClockEstimate estimate;
  ClockStatistics stats;  // ok only for a complete reading
};

// The arguments, the log= path and the ntp= server, before the access point
// is looked for.
bool CheckReaderArguments(const ProgramArgs& args) {
  return CheckToolArguments(ProgramId::kGet, args.given) && CheckLogArgument(args) &&
         BeginTrueTime(args);
}

// The work: the information blocks, then one pass of time samples.
void ReadWatch(uint16_t& bufferStatus, Reading& reading) {
  reading.pass = ClockPass::kLinkFailed;
  if (!ReadInformationBlocks(bufferStatus, reading.replies)) return;
  const int subSecondPos = SubSecondPosition(reading.replies[3][kFirmwareKindPos]);
  reading.pass = MeasureWatchClock(kAccuracySamples, subSecondPos, bufferStatus);
  PrintCue("\r");
}

// After the link stopped: the figures and the information lines, and the
// result. False for a reading that ended early: a communication error that,
// as the frame's final test, leaves the port open.
bool ReportReading(Reading& reading, int32_t& result) {
  // A step can fail while the last buffer status still reads 1 (a reply that
  // was reported waiting could not be read, or the watch kept answering "no
  // sample"): what was received is incomplete, so it is a communication error
  // as well, with the same exit.
  if (reading.pass == ClockPass::kLinkFailed) {
    PrintFailure("Communication error!\n");
    result = kGetCommunicationError;
    return false;
  }
  // Samples that never agreed as one series measure nothing: no figures.
  reading.estimate = EstimateClock(TimeSamples());
  if (reading.pass == ClockPass::kComplete) reading.stats = PrintClockEstimate(reading.estimate);
  const ClockStatistics& stats = reading.stats;
  if (stats.ok) {
    PrintResult("average diff = %" PRId64 "    std. dev. = %4.1f\n", stats.averageMs,
                stats.stdDevMs);
    // The minimum starts at sample 0's value and the maximum at 0.
    PrintResult("irq_err_min = %d irq_err_max = %d\n", reading.estimate.irqErrMin,
                reading.estimate.irqErrMax);
  }
  PrintInformationLines(reading.replies);
  result = kGetDone;
  if (reading.pass == ClockPass::kNoSeries) {
    PrintFailure("Error measuring the watch's time: its time samples do not agree!\n");
    result = kGetCommunicationError;
  } else if (!stats.ok) {
    PrintFailure("Error measuring the watch's time: no usable time sample!\n");
    result = kGetCommunicationError;
  }
  return true;
}

// Once the port is closed, a complete reading: the server is asked for what
// is still missing (a reading without a usable reply stands as it is), then
// the reading enters the log.
void FinishReading(const ProgramArgs& args, const Reading& reading) {
  if (!reading.stats.ok) return;
  NtpClockReading trueTime;
  if (NtpSessionActive()) {
    // The replies may have come in the run's first pauses, well before now.
    std::string why;
    trueTime = NtpReadingAged(FinishTrueTime(why));
    ReportAgainstTrueTime(trueTime, reading.stats, why);
  }
  if (args.log.empty()) return;
  RateRecord record = RateReading(reading.estimate, reading.replies[3][kFirmwareKindPos]);
  if (trueTime.usable) AddTrueTime(record, trueTime);
  AddSystemClockState(record);
  AppendToRateLog(args.log, record);
}

}  // namespace

int RunAccuracyReader(const ProgramArgs& args) {
  Reading reading{};
  FrameTool tool;
  tool.beforeLink = [&](int32_t& status) {
    status = kGetArgumentRefused;
    return CheckReaderArguments(args);
  };
  tool.flushBuffer = reading.replies[0];
  tool.work = [&](FrameRun& run) { ReadWatch(run.bufferStatus, reading); };
  tool.afterLinkStop = [&](FrameRun& run) { return ReportReading(reading, run.result); };
  tool.afterClose = [&](int32_t) { FinishReading(args, reading); };
  tool.reportInterrupted = [&] {
    PrintFailure("Interrupted: the watch's clock was not read%s.\n",
                 args.log.empty() ? "" : "; nothing was logged");
  };
  tool.firstWaitMs = kFirstReadWaitMs;
  return RunInFrame(kAccuracyReaderFrame, args.port, tool);
}
