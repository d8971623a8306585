// ORV2DUMP: reads the watch's configuration memory lines 0x980 to 0x9AF with
// request 0x05, eight lines per group, and prints each line as it arrives.
// A group still incomplete after four sends ends the run with "Memory dump
// incomplete!\n" on both streams (kDumpIncomplete).
#include <cstdint>

#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/requests.h"
#include "tools/tools.h"
#include "tools/unknown_arguments.h"

namespace {

constexpr int kSendsPerGroup = 4;
constexpr int kWaitsPerSend = 9;
constexpr int32_t kPollsPerWait = 50;
constexpr uint32_t kPollIntervalMs = 5;
// The first group, the one that waits for the user to start sync mode.
constexpr uint32_t kFirstGroupWaitMs =
    kSendsPerGroup * kWaitsPerSend * kPollsPerWait * kPollIntervalMs;

void PrintMemoryLine(uint16_t lineIndex, const uint8_t* reply) {
  PrintResult("%04x: ", MemoryLineAddress(lineIndex));
  for (int i = 0; i < kMemoryLineBytes; ++i) PrintResult(" %02x", reply[kMemoryLineDataPos + i]);
  PrintResult("\n");
}

// Asks for one group of eight lines, sending again while lines are missing.
// Returns true when all eight were printed.
bool DumpGroup(uint16_t first, uint16_t& bufferStatus, uint8_t* reply) {
  uint8_t request[kSyncPacketSize];
  BuildReadMemoryLines(first, request);
  const uint16_t last = static_cast<uint16_t>(first + kMemoryLinesPerGroup - 1);
  bool received[kMemoryLinesPerGroup] = {};
  int receivedCount = 0;

  for (int send = 0; send < kSendsPerGroup && !FrameInterrupted(); ++send) {
    if (OutputRedirected) PrintCue(".");
    RUX_SYNC_SendPacket(request);
    // Always all nine waits: stray replies of this send are drained here.
    for (int wait = 0; wait < kWaitsPerSend; ++wait) {
      if (!AwaitReply(bufferStatus, reply, kPollsPerWait, kPollIntervalMs)) continue;
      const uint16_t index = ReadLineIndex(reply);
      if (index < first || index > last || received[index - first]) continue;
      received[index - first] = true;
      ++receivedCount;
      PrintMemoryLine(index, reply);
    }
    if (receivedCount == kMemoryLinesPerGroup) return true;
  }
  return false;
}

// The work: the groups in order, up to the first that stays incomplete.
// True when every line was printed.
bool DumpMemory(uint16_t& bufferStatus) {
  uint8_t reply[kSyncPacketSize] = {};
  bool complete = true;
  for (int group = 0; group < kMemoryGroups && complete; ++group) {
    const uint16_t first = static_cast<uint16_t>(kMemoryFirstLine + group * kMemoryLinesPerGroup);
    complete = DumpGroup(first, bufferStatus, reply);
  }
  return complete;
}

}  // namespace

int RunMemoryDump(const ProgramArgs& args) {  // ORV2DUMP keeps no rate log
  bool complete = false;
  FrameTool tool;
  tool.beforeLink = [&](int32_t& status) {
    status = kDumpArgumentRefused;
    return CheckToolArguments(ProgramId::kDump, args.given);
  };
  tool.work = [&](FrameRun& run) { complete = DumpMemory(run.bufferStatus); };
  tool.afterLinkStop = [&](FrameRun& run) {
    run.result = complete ? kDumpDone : kDumpIncomplete;
    if (!complete) PrintFailure("Memory dump incomplete!\n");
    return true;
  };
  // A stop in the pause after the last line ends a dump that was printed whole.
  tool.reportInterrupted = [&] {
    PrintFailure(complete ? "Interrupted after the memory dump was printed whole.\n"
                          : "Interrupted: the memory dump is incomplete.\n");
  };
  tool.firstWaitMs = kFirstGroupWaitMs;
  return RunInFrame(kMemoryDumpFrame, args.port, tool);
}
