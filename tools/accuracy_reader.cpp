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

}  // namespace

int RunAccuracyReader(const ProgramArgs& args) {
  FrameAnnounce(kAccuracyReaderFrame);  // the accuracy reader never refuses
  if (!CheckToolArguments(ProgramId::kGet, args.given) || !CheckLogArgument(args))
    return kGetArgumentRefused;
  if (!BeginTrueTime(args)) return kGetArgumentRefused;
  FrameRemindTiming(kAccuracyReaderFrame);

  uint8_t replies[kBlockCount][kSyncPacketSize];
  memset(replies, 0, sizeof replies);
  FrameRun run;
  if (!FrameStart(kAccuracyReaderFrame, run, replies[0], args)) return run.result;

  ClockPass pass = ClockPass::kLinkFailed;
  if (ReadInformationBlocks(run.bufferStatus, replies)) {
    const int subSecondPos = SubSecondPosition(replies[3][kFirmwareKindPos]);
    pass = MeasureWatchClock(kAccuracySamples, subSecondPos, run.bufferStatus);
    PrintCue("\r");
  }

  FrameEndSync(run);
  if (FrameInterrupted()) {
    FrameClose(run);
    PrintFailure("Interrupted: the watch's clock was not read%s.\n",
                 args.log.empty() ? "" : "; nothing was logged");
    return kResultInterrupted;
  }
  if (!FrameFinalTest(kAccuracyReaderFrame, run)) {
    FrameNoteSilentWatch(kAccuracyReaderFrame, kFirstReadWaitMs);
    return run.result;
  }
  // A step can fail while the last buffer status still reads 1 (a reply that
  // was reported waiting could not be read, or the watch kept answering "no
  // sample"): what was received is incomplete, so it is a communication error
  // as well, with the same exit.
  if (pass == ClockPass::kLinkFailed) {
    PrintFailure("Communication error!\n");
    FrameNoteSilentWatch(kAccuracyReaderFrame, kFirstReadWaitMs);
    return kGetCommunicationError;
  }

  // Samples that never agreed as one series measure nothing: no figures.
  const ClockEstimate estimate = EstimateClock(TimeSamples());
  const ClockStatistics stats =
      pass == ClockPass::kComplete ? PrintClockEstimate(estimate) : ClockStatistics{};
  if (stats.ok) {
    PrintResult("average diff = %" PRId64 "    std. dev. = %4.1f\n", stats.averageMs,
                stats.stdDevMs);
    // The minimum starts at sample 0's value and the maximum at 0.
    PrintResult("irq_err_min = %d irq_err_max = %d\n", estimate.irqErrMin, estimate.irqErrMax);
  }
  PrintInformationLines(replies);
  run.result = kGetDone;
  if (pass == ClockPass::kNoSeries) {
    PrintFailure("Error measuring the watch's time: its time samples do not agree!\n");
    run.result = kGetCommunicationError;
  } else if (!stats.ok) {
    PrintFailure("Error measuring the watch's time: no usable time sample!\n");
    run.result = kGetCommunicationError;
  }
  const int32_t result = FrameClose(run);
  // The server is asked for what is still missing only once the access point
  // is closed; a reading without a usable reply stands as it is.
  NtpClockReading trueTime;
  if (stats.ok && NtpSessionActive()) {
    // The replies may have come in the run's first pauses, well before now.
    std::string why;
    trueTime = NtpReadingAged(FinishTrueTime(why));
    ReportAgainstTrueTime(trueTime, stats, why);
  }
  // Only a complete reading enters the log, once the port is closed.
  if (stats.ok && !args.log.empty()) {
    RateRecord reading = RateReading(estimate, replies[3][kFirmwareKindPos]);
    if (trueTime.usable) AddTrueTime(reading, trueTime);
    AddSystemClockState(reading);
    AppendToRateLog(args.log, reading);
  }
  return result;
}
