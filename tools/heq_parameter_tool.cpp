// ORV2PARAM: shows the watch's HEQ parameters beside those of the INI file and,
// each step on the user's yes, writes them (verifying each block by reading it
// back), stores them in the watch's flash memory and resets the watch. With
// log=FILE, written parameters are marked in the watch's rate log.

#include <cstring>
#include <string>

#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "tools/heq_ini.h"
#include "tools/heq_params.h"
#include "tools/heq_questions.h"
#include "tools/rate_logging.h"
#include "tools/tools.h"
#include "tools/unknown_arguments.h"

namespace {

constexpr int32_t kPolls = 150;
constexpr uint32_t kReadBackPollMs = 100;
constexpr uint32_t kReadBackDelayMs = 500;
constexpr uint32_t kPauseAfterResetMs = 2500;

struct InformationRead {
  uint8_t code;
  uint32_t pollIntervalMs;
  const char* digit;
};

constexpr InformationRead kInformationReads[] = {
    {kRequestGetExtra0, 10, "0"},
    {kRequestGetExtra1, 10, "1"},
    {kRequestGetExtra2, 10, "2"},
    {kRequestGetExtra3, 100, "3"},
};
constexpr int kInformationBlocks = 4;
// The first read, the one that waits for the user to start sync mode.
constexpr uint32_t kFirstReadWaitMs = kPolls * kInformationReads[0].pollIntervalMs;

using Replies = uint8_t[kInformationBlocks][kSyncPacketSize];

// Whether the run wrote the parameter blocks, for the rate log.
struct BlockWrites {
  bool sent;       // a block write went out: the watch's rate may have changed
  bool confirmed;  // both blocks read back as written
  bool stored;     // the flash store went out
  bool reset;      // the watch's reset went out
};

// Reads blocks extra0 to extra3, each only while the last buffer status is 1,
// with a beep before and its digit after each attempt. A reply without the
// block's tag (a late answer to another request) is dropped and the polling
// goes on. True only when every reply was actually read: a reply reported
// waiting but not read leaves no watch values to show.
bool ReadInformationBlocks(FrameRun& run, Replies& replies) {
  for (int block = 0; block < kInformationBlocks; ++block) {
    if (run.bufferStatus != kBufferReplyWaiting) return false;
    const InformationRead& read = kInformationReads[block];
    uint8_t request[kSyncPacketSize];
    BuildSimpleRequest(read.code, request);
    BeepBeforeBlockRead(block);
    RUX_SYNC_SendPacket(request);
    const bool got = AwaitTaggedReply(run.bufferStatus, replies[block], kPolls, read.pollIntervalMs,
                                      BlockTag(block));
    PrintCue("%s", read.digit);
    if (!got) return false;
  }
  return true;
}

void PrintUtcTime() {
  OsSystemTime utc{};
  OsFileTimeToSystemTime(OsGetSystemTimeAsFileTime(), &utc);
  PrintResult("UTC time = %d-%d-%d %02d:%02d:%02d\n", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
              utc.wMinute, utc.wSecond);
}

// Sends the write in `packet`, waits, sends its read-back (the same packet
// with the read code in byte 0) and awaits the reply into `reply`, cleared
// first; a reply that does not hold the written values is asked for again
// (kReadBackAttempts). Writes `digit` afterwards. True when a read-back reply
// held the values of `params` its block holds (`holdsWritten`): whatever the
// watch answered to the write is dropped before each read-back is sent, and a
// reply without the block's tag is never taken. `sent` becomes true when the
// write went out.
bool WriteAndReadBack(FrameRun& run, uint8_t* packet, uint8_t* reply, const char* digit,
                      bool (*holdsWritten)(const uint8_t*, const HeqParams&),
                      const HeqParams& params, bool& sent) {
  const uint8_t tag = packet[kBlockTagPos];
  RUX_SYNC_SendPacket(packet);
  if (SyncLastPacketWritten()) sent = true;
  OsSleep(kReadBackDelayMs);
  ToReadBack(packet);
  bool holds = false;
  for (int attempt = 0; attempt < kReadBackAttempts && !holds && !FrameInterrupted(); ++attempt) {
    DiscardWaitingReplies();
    memset(reply, 0, kSyncPacketSize);
    RUX_SYNC_SendPacket(packet);
    if (!AwaitTaggedReply(run.bufferStatus, reply, kPolls, kReadBackPollMs, tag)) break;
    holds = holdsWritten(reply, params);
  }
  PrintCue("%s", digit);
  return holds;
}

// Writes both blocks, each verified by its read-back; a block counts as
// written only when a read-back reply was read and carries NEW's fields.
// `sent` becomes true when a block's write went out.
int32_t WriteBlocks(FrameRun& run, const HeqParams& newParams, bool& sent) {
  uint8_t packet[kSyncPacketSize];
  uint8_t reply[kSyncPacketSize];

  BuildHeqExtra1Write(newParams, packet);
  if (!WriteAndReadBack(run, packet, reply, "4", HeqExtra1Matches, newParams, sent)) {
    if (FrameInterrupted()) return kResultInterrupted;  // the caller says what was sent
    PrintFailure("Error setting EXTRA1!\n");
    return kParamNotVerified;
  }
  if (FrameInterrupted()) return kResultInterrupted;  // the second block is not sent
  BuildHeqExtra2Write(newParams, packet);
  if (!WriteAndReadBack(run, packet, reply, "5", HeqExtra2Matches, newParams, sent)) {
    if (FrameInterrupted()) return kResultInterrupted;
    PrintFailure("Error setting EXTRA2!\n");
    return kParamNotVerified;
  }
  return kParamDone;
}

// True when the access point took the request to pass on (status 6).
bool SendStoreOrReset(uint8_t action, const HeqParams& newParams) {
  uint8_t packet[kSyncPacketSize];
  BuildHeqStoreOrReset(action, newParams, packet);
  return RUX_SYNC_SendPacket(packet);
}

// The work between the flush and the end of sync mode; returns the result.
int32_t Work(FrameRun& run, const HeqParams& newParams, Replies& replies, BlockWrites& writes) {
  const bool read = ReadInformationBlocks(run, replies);
  PrintCue("\r");
  if (FrameInterrupted()) return kResultInterrupted;
  PrintUtcTime();
  if (!read) {
    PrintFailure("Error communicating with the watch!\n");
    return kParamWatchSilent;
  }
  PrintExtra0Line(replies[0]);
  PrintExtra1Line(replies[1]);
  PrintExtra2Line(replies[2]);
  PrintExtra3LineHeqTool(replies[3]);

  HeqParams oldParams{};
  FillHeqFromReplies(replies[1], replies[2], oldParams);

  // A signal during a question gives no answer: the run stops there.
  const bool setNew = AskSetNewValues(oldParams, newParams);
  if (FrameInterrupted()) return kResultInterrupted;
  if (!setNew) return kParamDone;
  if (DiffersFrom(oldParams, newParams)) {
    const int32_t written = WriteBlocks(run, newParams, writes.sent);
    writes.confirmed = written == kParamDone;
    if (FrameInterrupted()) return kResultInterrupted;
    if (written != kParamDone) return written;
  } else {
    PrintRefusal("Values already set!\n");
  }

  const bool store = AskWriteFlash();
  if (FrameInterrupted()) return kResultInterrupted;
  if (!store) return kParamDone;
  // A request the access point refused never reached the watch. Without the
  // store a reset would throw the new values away, so none is offered.
  if (!SendStoreOrReset(kActionWriteFlash, newParams)) {
    PrintFailure(
        "Error storing the NEW values in FLASH: the access point refused the request; "
        "the watch loses them at its next reset!\n");
    return kParamFlashRefused;
  }
  writes.stored = true;

  const bool reset = AskResetWatch();
  if (FrameInterrupted()) return kResultInterrupted;
  if (reset) {
    if (!SendStoreOrReset(kActionResetWatch, newParams)) {
      PrintFailure(
          "Error resetting the watch: the access point refused the request (the NEW "
          "values are stored in FLASH)!\n");
      return kParamResetRefused;
    }
    writes.reset = true;
    OsSleep(kPauseAfterResetMs);
  }
  return kParamDone;
}

// "heq_a=..., heq_b=..., ...": every field of the two blocks, by its INI key.
std::string WrittenValues(const HeqParams& params) {
  std::string text;
  for (int field = 0; field < kHeqFieldCount; ++field) {
    if (!text.empty()) text += ", ";
    text += std::string(kHeqFields[field].key) + "=" + std::to_string(HeqFieldValue(params, field));
  }
  return text;
}

// New HEQ parameters change the watch's rate: a write that went out starts a
// new segment of the rate log.
void MarkParametersWritten(const ProgramArgs& args, const HeqParams& params,
                           const BlockWrites& writes) {
  if (!writes.sent) return;
  const std::string values = WrittenValues(params);
  AppendRateMark(args.log, RateRecordKind::kParametersWritten,
                 writes.confirmed ? values : UnconfirmedDetail(values));
}

// What a run that ended well did to the watch, last: a "no" at any question
// leaves the values where the run got to. After a blank line, as the
// questions begin: the answer typed ends the prompt's line.
void ReportDone(const BlockWrites& writes) {
  if (!writes.sent && !writes.stored) {
    PrintResult("\nNothing was written to the watch.\n");
    return;
  }
  const char* what = writes.sent ? "The NEW values were written to the watch and read back"
                                 : "The watch already held the NEW values";
  if (!writes.stored) {
    PrintResult("\n%s; they were not stored in flash (the watch loses them at its next reset).\n",
                what);
    return;
  }
  PrintResult("\n%s; they were stored in flash%s.\n", what,
              writes.reset ? " and the watch was reset" : "; the watch was not reset");
}

// What an interrupted run did and did not do.
void ReportInterrupted(const BlockWrites& writes) {
  if (writes.stored) {
    PrintFailure(
        "Interrupted after the parameters were stored in flash; the watch was not "
        "reset.\n");
  } else if (writes.sent) {
    PrintFailure(
        "Interrupted after the parameters were sent to the watch%s; they were not "
        "stored in flash.\n",
        writes.confirmed ? "" : " (not confirmed)");
  } else {
    PrintFailure("Interrupted: nothing was written to the watch.\n");
  }
}

// NEW from the INI file, and what came of it: the file used (a result), then
// the notes on standard error; a file refused ends the run with its reason on
// both streams.
bool LoadNewValues(const std::string& named, HeqParams& newParams) {
  HeqIniReading reading;
  std::string why;
  const bool loaded = LoadHeqParams(named, newParams, reading, why);
  if (loaded) {
    PrintResult("INI file used: %s\n", reading.path.c_str());
  } else {
    PrintFailure("%s\n", why.c_str());
  }
  for (const std::string& note : reading.notes) PrintNote("%s\n", note.c_str());
  return loaded;
}

// Before the link: the arguments, then NEW, read before the access point is
// looked for. False ends the run with `status`.
bool CheckArgumentsAndLoad(const ProgramArgs& args, HeqParams& newParams, int32_t& status) {
  status = kParamArgumentRefused;
  if (!CheckToolArguments(ProgramId::kParam, args.given) || !CheckLogArgument(args)) return false;
  status = kParamIniFile;
  return LoadNewValues(args.ini, newParams);
}

}  // namespace

int RunHeqParameterTool(const ProgramArgs& args) {
  HeqParams newParams{};
  Replies replies;
  memset(replies, 0, sizeof replies);
  BlockWrites writes{};
  FrameTool tool;
  tool.beforeLink = [&](int32_t& status) { return CheckArgumentsAndLoad(args, newParams, status); };
  tool.flushBuffer = replies[0];
  tool.work = [&](FrameRun& run) { run.result = Work(run, newParams, replies, writes); };
  tool.afterClose = [&](int32_t result) {
    MarkParametersWritten(args, newParams, writes);
    if (result == kParamDone) ReportDone(writes);
  };
  tool.reportInterrupted = [&] { ReportInterrupted(writes); };
  tool.firstWaitMs = kFirstReadWaitMs;
  return RunInFrame(kHeqParameterToolFrame, args.port, tool);
}
