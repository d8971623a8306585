// The tool run frame: what every tool does around its own work, in one
// order, written once in RunInFrame. It announces the tool, finds and opens
// the access point, resets it, starts the SimpliciTI link, asks the user to
// start sync mode on the watch, flushes the access point, runs the tool's
// work, ends sync mode (request 0x07), stops the link, resets the access
// point and closes the port. What differs between the five tools is a row of
// values (ToolFrameValues, the table below) and the steps a tool takes
// around its work (FrameTool):
//
//   int RunSomething(const ProgramArgs& args) {
//     FrameTool tool;
//     tool.beforeLink = ...;   // arguments, a file to read; may end the run
//     tool.flushBuffer = ...;  // the reply buffer of the tool's first read
//     tool.work = ...;         // the requests, through SyncExchange or own polling
//     ...                      // results after the link stops, marks after the close
//     return RunInFrame(kSomethingFrame, args.port, tool);
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/sync.h"
#include "sync/exit_status.h"

// The per-tool values of the frame.
struct ToolFrameValues {
  // printf format of the banner with one %s for the build date, or nullptr for
  // a tool without a banner of its own (the temperature offset routine).
  const char* bannerFormat;
  bool refusesRedirectedOutput;  // "Redirecting output not allowed\n", -100
  bool timingReminder;           // the timing reminder after the step before the link
  const char* waitMessage;       // progress cue once the link runs
  uint32_t cueFrequency;         // start cue: Beep frequency (Hz)
  uint32_t cueDurationMs;        //            and duration
  uint32_t cuePauseMs;           // pause after the cue, for the user
  int32_t initialResult;         // what the frame's early failures return
  bool finalTest;                // "Communication error!\n" when no reply waits at the end
  uint16_t workBufferStatus;     // buffer status set before the work (kBufferReplyWaiting or 0)
};

// The table of the five tools.
extern const ToolFrameValues kAccuracyReaderFrame;    // ORV2GET
extern const ToolFrameValues kMemoryDumpFrame;        // ORV2DUMP
extern const ToolFrameValues kHeqParameterToolFrame;  // ORV2PARAM
extern const ToolFrameValues kTimeSetterFrame;        // ORV2SET
extern const ToolFrameValues kTempoffRoutineFrame;    // ORV2SET "tempoff="

// Whether the user stopped the run: its waits have ended early, and the
// frame ends sync mode, stops the link, resets the access point and closes
// the port, and the tool says "Interrupted" with what was and was not done.
// A device that hung up is no interruption: the tool's own communication
// failure follows.
bool FrameInterrupted();

// Room for a device path named with port= (a Linux path under /dev/serial/by-id
// can be long); the discovered Windows name "\\.\COMn" takes at most 11.
constexpr int kPortNameSize = 1024;

// What the frame keeps for one run, handed to the tool's steps.
struct FrameRun {
  int32_t result;                // the tool's result; starts at the table's value
  uint8_t portNumber;            // found by RUX_GetCOM (Windows discovery)
  char portName[kPortNameSize];  // the device opened: "\\.\COMn", or a path
  uint16_t bufferStatus;         // last buffer status; the final test reads it
};

// What a tool does in the frame: its work, and the steps it takes around it.
// Only `work` is required; a step left empty is one the tool does not have.
struct FrameTool {
  // The step before the link, after the banner (arguments checked, a file
  // read): false ends the run there with `status`, nothing opened.
  std::function<bool(int32_t& status)> beforeLink;
  // 19 bytes for the flush read: the reply buffer of the tool's first read
  // (nullptr: the frame's own).
  uint8_t* flushBuffer = nullptr;
  // The tool's requests, from the flush to the end of sync mode; they end
  // there in every case, also when one fails. A tool that settles its result
  // in its work sets run.result here (kResultInterrupted for a stop it saw).
  std::function<void(FrameRun& run)> work;
  // The result settled once the link has stopped and the final test found it
  // standing: the accuracy reader prints its figures here, the memory dump
  // and the temperature offset routine judge what their work got. Sets
  // run.result; false for a failure that, as the final test's, leaves the
  // port open and the access point without its reset.
  std::function<bool(FrameRun& run)> afterLinkStop;
  // Last on every path once the link started, with the result: the rate
  // log's readings and marks, a last report. The port is closed by then, or
  // left open by a link that went down.
  std::function<void(int32_t result)> afterClose;
  // What an interrupted run did and did not do: its last message.
  std::function<void()> reportInterrupted;
  // The longest the tool's first request waits for the watch
  // (SyncModeWindowSeconds).
  uint32_t firstWaitMs = 0;
};

// Runs `tool` in the frame of `values` and returns its result. `port` names
// the device (port=); empty, discovery finds it. The order:
//  1. The banner; a tool that refuses redirected output ends the run here
//     when it is ("Redirecting output not allowed\n", kResultRedirectRefused).
//  2. tool.beforeLink.
//  3. The timing reminder on standard error, for the tools that give it.
//  4. The start: the port found and opened, RUX_Reset, 1500 ms,
//     RUX_SPL_Start, 1500 ms, the wait message, the cue and the user's
//     pause, the flush read into tool.flushBuffer, the buffer status set to
//     the table's work value. An access point not found, a port not opened
//     or a link not started end the run with a failure message and the
//     table's initial result; a stop before the link started, with
//     kResultInterrupted (FrameStart in frame.cpp says what each closes).
//  5. tool.work.
//  6. The end of sync mode: request 0x07, 1000 ms, RUX_SPL_Stop.
//  7. Interrupted: RUX_Reset and RUX_CloseCOM, tool.afterClose,
//     tool.reportInterrupted; kResultInterrupted.
//  8. The final test, for the tools that have it: when the link is down
//     (FrameLinkUp), "Communication error!\n" and kResultCommunicationError.
//     Then tool.afterLinkStop.
//  9. RUX_Reset and RUX_CloseCOM, unless the final test or afterLinkStop
//     failed: a link that went down leaves the port open and the access
//     point without its reset (the process ends right after). Then
//     tool.afterClose.
// Where the tool settles its result decides when a stop interrupts the run
// and when the silent-watch note follows a failure:
//  - with afterLinkStop, there: a stop until then (also one while sync mode
//    ends) interrupts the run, and the note follows a failure after step 8;
//  - without it, in the work: only a work that returned kResultInterrupted
//    was interrupted (a stop while sync mode ends undoes nothing it did),
//    and the note follows a failure at once, before sync mode ends.
// The note, when the access point answered buffer-status queries since the
// start and none found a reply from the watch waiting: "The watch did not
// answer: start its sync mode within about N s of the prompt ..." on
// standard error (N: SyncModeWindowSeconds); nothing after a stop or a
// hang-up, which have their own reasons.
int32_t RunInFrame(const ToolFrameValues& values, const std::string& port, const FrameTool& tool);

// Whether the link still stands: the last buffer status said a reply waits and
// the device has not hung up since.
bool FrameLinkUp(const FrameRun& run);

// How long after the prompt to start sync mode the user has, in whole seconds
// (rounded down): the tool's pause after the cue plus `firstWaitMs`, the
// longest its first request waits for the watch before the run gives up.
uint32_t SyncModeWindowSeconds(const ToolFrameValues& values, uint32_t firstWaitMs);

// ---- Work done inside the frame's own pauses

// A task given each of the frame's pauses (after the reset, after the link
// start, after the cue, after ending sync mode) before the frame sleeps: it
// gets the pause's length in ms and returns the ms it spent; the frame sleeps
// the rest. The tools set it to measure the PC's clock against a time server
// while the watch's exchanges wait. Without a task (nullptr, the default) the
// pauses are plain sleeps.
using FramePauseTask = uint32_t (*)(uint32_t pauseMs);
void SetFramePauseTask(FramePauseTask task);

// ---- Cues during the work

// The beep before reading block 0..4: (block + 1) * 1000 Hz for 100 ms.
void BeepBeforeBlockRead(int block);

// ---- Own polling (the tools that do not use SyncExchange)

// PollForReply(bufferStatus, polls, intervalMs) (link/sync.h); when a reply
// was waiting, reads it into `reply` with RUX_SYNC_ReadBuffer (a failed read
// leaves `reply` untouched). Returns true when a reply was waiting and read. `bufferStatus` keeps
// the last status reported, which is what most tools judge by.
bool AwaitReply(uint16_t& bufferStatus, uint8_t* reply, int32_t polls, uint32_t intervalMs);

// RUX_SYNC_SendPacket(request) (result not examined), then AwaitReply.
// One attempt: no resend, byte 18 not looked at.
bool SendAndAwaitReply(uint16_t& bufferStatus, const uint8_t* request, uint8_t* reply,
                       int32_t polls, uint32_t intervalMs);

// Own polling for a read-back: as AwaitReply, but a reply whose byte 18 is not
// `tag` (a reply to another request) is dropped and the polling goes on
// within the same bound (a stop request ends it). True only when a reply
// carrying `tag` was read.
bool AwaitTaggedReply(uint16_t& bufferStatus, uint8_t* reply, int32_t polls, uint32_t intervalMs,
                      uint8_t tag);

// A read-back reply that does not hold the written values may be a stale
// reply of the same block (a late or repeated answer to an earlier read of
// it, which names no request): the tools ask for the read-back again, this
// many times in all, the replies already waiting dropped before each. A reply
// that holds the written values settles it: only a watch that took the write
// can show them.
constexpr int kReadBackAttempts = 3;

// Reads and drops the replies already waiting in the access point (at most
// kMaxDiscardedReplies), so that the next reply awaited answers the next
// request: a watch may answer a write with a reply of its own (an
// acknowledgement, or the updated block). The tool's buffer status is not
// touched. Returns how many replies were dropped.
constexpr int kMaxDiscardedReplies = 8;
int DiscardWaitingReplies();
