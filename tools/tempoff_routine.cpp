#include "tools/tempoff_routine.h"

#include <string>

#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "tools/rate_logging.h"

namespace {

constexpr int32_t kBlockReadRetries = 2;
constexpr uint32_t kReadBackDelayMs = 500;
constexpr int kTempoffPos = 6;  // bytes 6-7 of block extra0 and of request 0x50
// The first read waits this long for the user to start sync mode.
constexpr uint32_t kFirstReadWaitMs = SyncExchangeWaitMs(kBlockReadRetries);

// A block read through SyncExchange, done only when the exchange succeeded
// and a reply was waiting.
bool ReadBlock(FrameRun& run, const uint8_t* request, uint8_t* reply, uint8_t tag) {
  return SyncExchange(run.bufferStatus, request, reply, kBlockReadRetries, tag) &&
         run.bufferStatus == kBufferReplyWaiting;
}

// A failed step is worth its own message only while the link is up; with the
// link down the frame's "Communication error!\n" says it all. Either way the
// run ends with a failure message on both streams.
void ReportFailedStep(const FrameRun& run, const char* message) {
  // An interrupted run says so itself, at its end.
  if (FrameInterrupted()) return;
  if (FrameLinkUp(run)) PrintFailure("%s", message);
}

// Reads the old value, writes the new one and reads it back. Returns the
// routine's result as far as the work decides it; the frame's final test
// still overrides it with -1 when the link went down.
int32_t ReadWriteReadBack(FrameRun& run, uint8_t* firstReply, int32_t newOffset) {
  uint8_t request[kSyncPacketSize];
  uint8_t secondReply[kSyncPacketSize] = {};

  BeepBeforeBlockRead(0);
  BuildSimpleRequest(kRequestGetExtra0, request);
  if (!ReadBlock(run, request, firstReply, kTagExtra0)) {
    ReportFailedStep(run, "Error reading the watch's temperature offset - nothing written!\n");
    return kTempoffNotWritten;
  }
  PrintCue("0");

  BeepBeforeBlockRead(2);
  BuildSimpleRequest(kRequestGetExtra2, request);
  if (!ReadBlock(run, request, secondReply, kTagExtra2)) {
    ReportFailedStep(run, "Error reading the watch's EXTRA2 block - nothing written!\n");
    return kTempoffNotWritten;
  }
  PrintCue("2");

  PrintResult("\n");
  PrintResult("OLD tempoff=%d NEW tempoff=%d\n", ReadS16(firstReply, kTempoffPos), newOffset);

  if (FrameInterrupted()) return kTempoffNotWritten;
  // The write is not awaited; whatever the watch answered to it is dropped
  // before the read-back (which carries the written bytes) asks for the block,
  // which is asked again when its reply holds another value (kReadBackAttempts).
  BuildSetTempoff(newOffset, request);
  RUX_SYNC_SendPacket(request);
  if (!SyncLastPacketWritten()) return kTempoffNotWritten;
  OsSleep(kReadBackDelayMs);
  ToReadBack(request);
  int16_t current = 0;
  for (int attempt = 0; attempt < kReadBackAttempts; ++attempt) {
    DiscardWaitingReplies();
    if (!ReadBlock(run, request, firstReply, kTagExtra0)) {
      ReportFailedStep(run, "Error reading back the temperature offset!\n");
      return kTempoffNotTaken;
    }
    current = ReadS16(firstReply, kTempoffPos);
    if (current == newOffset || FrameInterrupted()) break;
  }
  PrintResult("CURRENT tempoff=%d\n", current);
  if (current != newOffset) {
    PrintFailure("The watch did not take the temperature offset: it holds %d, not %d!\n", current,
                 newOffset);
    return kTempoffNotTaken;
  }
  return kTempoffDone;
}

// The temperature offset changes the watch's rate: a write that went out
// (every work result but kTempoffNotWritten) starts a new segment of the rate
// log. The mark is confirmed when the read-back showed the new offset and the
// link did not go down after it (a stop after it does not unsay it).
void MarkTempoffWritten(const ProgramArgs& args, int32_t newOffset, int32_t workResult,
                        int32_t result) {
  if (workResult == kTempoffNotWritten) return;
  const std::string detail = "tempoff=" + std::to_string(newOffset);
  const bool confirmed = workResult == kTempoffDone && result != kTempoffCommunicationError;
  AppendRateMark(args.log, RateRecordKind::kTemperatureOffsetWritten,
                 confirmed ? detail : UnconfirmedDetail(detail));
}

// What an interrupted run got to, by the work's result.
void ReportInterrupted(int32_t workResult) {
  if (workResult == kTempoffNotWritten) {
    PrintFailure("Interrupted: the temperature offset was not written.\n");
  } else if (workResult == kTempoffDone) {
    PrintFailure("Interrupted after the temperature offset was written and read back.\n");
  } else {
    PrintFailure("Interrupted after the temperature offset was sent; it was not confirmed.\n");
  }
}

}  // namespace

int32_t RunTempoffRoutine(int32_t newOffset, const ProgramArgs& args) {
  uint8_t firstReply[kSyncPacketSize] = {};
  int32_t workResult = kTempoffNotWritten;
  FrameTool tool;
  tool.flushBuffer = firstReply;
  tool.work = [&](FrameRun& run) { workResult = ReadWriteReadBack(run, firstReply, newOffset); };
  // Settled once the link stood to the end: the result is what the work found.
  tool.afterLinkStop = [&](FrameRun& run) {
    run.result = workResult;
    return true;
  };
  tool.afterClose = [&](int32_t result) {
    MarkTempoffWritten(args, newOffset, workResult, result);
  };
  tool.reportInterrupted = [&] { ReportInterrupted(workResult); };
  tool.firstWaitMs = kFirstReadWaitMs;
  return RunInFrame(kTempoffRoutineFrame, args.port, tool);
}
