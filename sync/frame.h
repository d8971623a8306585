// The tool run frame: what every tool does around its own work. It announces
// the tool, finds and opens the access point, resets it, starts the SimpliciTI
// link, asks the user to start sync mode on the watch, flushes the access
// point, and after the work ends sync mode (request 0x07), stops the link,
// resets the access point and closes the port.
//
// A tool follows this outline (the per-tool values come from the table below):
//
//   int RunSomething() {
//     if (!FrameAnnounce(kSomethingFrame)) return kResultRedirectRefused;
//     ... the step before the link, if the tool has one ...
//     FrameRemindTiming(kSomethingFrame);
//     FrameRun run;
//     if (!FrameStart(kSomethingFrame, run, firstReplyBuffer)) return run.result;
//     ... the work: requests through SyncExchange (run.bufferStatus) or
//         SendAndAwaitReply / AwaitReply; set run.result as the tool decides ...
//     return FrameEnd(kSomethingFrame, run);
//   }
//
// Tools that do something between the link stop and the reset (the accuracy
// reader prints its results there; the temperature offset routine settles its
// result) use the three pieces of FrameEnd instead:
//
//     FrameEndSync(run);
//     if (!FrameFinalTest(kSomethingFrame, run)) return run.result;  // -1
//     ... results ...
//     return FrameClose(run);
#pragma once

#include <cstdint>

#include "link/sync.h"
#include "platform/portable/program_args.h"
#include "sync/exit_status.h"

// The per-tool values of the frame.
struct ToolFrameValues {
  // printf format of the banner with one %s for the build date, or nullptr for
  // a tool without a banner of its own (the temperature offset routine).
  const char* bannerFormat;
  bool refusesRedirectedOutput;  // "Redirecting output not allowed\n", -100
  bool timingReminder;           // FrameRemindTiming writes the reminder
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
// tool ends sync mode, stops the link, resets the access point, closes the
// port and says "Interrupted" with what was and was not done. A device that
// hung up is no interruption: the tool's own communication failure follows.
bool FrameInterrupted();

// Room for a device path named with port= (a Linux path under /dev/serial/by-id
// can be long); the discovered Windows name "\\.\COMn" takes at most 11.
constexpr int kPortNameSize = 1024;

// What the frame keeps for one run. FrameStart initialises it.
struct FrameRun {
  int32_t result;                // the tool's result; starts at the table's value
  uint8_t portNumber;            // found by RUX_GetCOM (Windows discovery)
  char portName[kPortNameSize];  // the device opened: "\\.\COMn", or a path
  uint16_t bufferStatus;         // last buffer status; the final test reads it
};

// Prints the banner (class banner) with the build date. A tool that refuses
// redirected output then writes "Redirecting output not allowed\n" (failure
// message) when standard output is redirected and returns false: the tool
// returns kResultRedirectRefused. Otherwise true.
bool FrameAnnounce(const ToolFrameValues& values);

// Writes "Remember that TIMING is USELESS without an ATOMIC SYNC in the last
// minute!!!\n" to standard error when the tool prints the timing reminder.
void FrameRemindTiming(const ToolFrameValues& values);

// Steps from discovery to the flush: the device named by port= (the system's
// name for it, see SerialDevicePath), else discovery: by USB descriptors where
// the system has them (FindUsbAccessPoint), else RUX_GetCOM and the port name
// "\\.\COMn" through a bounded formatter; RUX_OpenCOM(name, 115200, 30,
// false, false); RUX_Reset; 1500 ms; RUX_SPL_Start; 1500 ms; the wait message
// (cue); Beep and the tool's pause; one RUX_SYNC_ReadBuffer into
// `flushBuffer` (19 bytes, result not examined); then sets run.bufferStatus to
// the table's work value. Returns true when the tool's work may start. A stop
// requested once the link started skips what is left of these steps (no wait
// message, no flush) and still returns true: the tool's interrupted path
// then ends sync mode and closes.
// Returns false, with run.result at the table's initial value, when:
//   - no access point is found or its port does not open: "Error finding
//     access point!\n" (failure message), after the reason the serial channel
//     gives when it has one (a busy port), or discovery's (the ports could not
//     be listed, or several could be the access point); when discovery found
//     no candidate at all, one hint follows on standard error (plug it in, or
//     port=, and --help); nothing to close;
//   - a stop was requested before (FrameInterrupted): "Interrupted: nothing
//     was sent to the access point.\n" (failure message), run.result is
//     kResultInterrupted; nothing is opened;
//   - a stop was requested during the reset's pause: RUX_Reset and
//     RUX_CloseCOM, then "Interrupted: the link to the watch was not
//     started.\n" (failure message), run.result is kResultInterrupted;
//   - the link does not start: "Simplicity protocol could NOT be started!\n"
//     (failure message), then RUX_Reset and RUX_CloseCOM; no sync request
//     is sent, not even 0x07.
bool FrameStart(const ToolFrameValues& values, FrameRun& run, uint8_t* flushBuffer,
                const ProgramArgs& args = ProgramArgs());

// Request 0x07 with SyncSendCleanUpPacket (not awaited, result not examined),
// 1000 ms (also after a signal: the watch must hear the request before the
// link stops; not after a hang-up, when nothing reaches it), RUX_SPL_Stop.
void FrameEndSync(FrameRun& run);

// Whether the link still stands: the last buffer status said a reply waits and
// the device has not hung up since.
bool FrameLinkUp(const FrameRun& run);

// For tools with the final test: when the link is down (FrameLinkUp), prints
// "Communication error!\n" (failure message), sets run.result to -1 and
// returns false; the caller returns run.result at once, leaving the port open
// and the access point without its reset (the process ends right after).
// Always true for tools without the final test, and for an interrupted run
// (FrameInterrupted), which the tool reports and closes itself.
bool FrameFinalTest(const ToolFrameValues& values, FrameRun& run);

// RUX_Reset (not examined) and RUX_CloseCOM; returns run.result.
int32_t FrameClose(FrameRun& run);

// FrameEndSync, FrameFinalTest, FrameClose: returns the tool's result.
int32_t FrameEnd(const ToolFrameValues& values, FrameRun& run);

// ---- A watch that never answered

// How long after the prompt to start sync mode the user has, in whole seconds
// (rounded down): the tool's pause after the cue plus `firstWaitMs`, the
// longest its first request waits for the watch before the run gives up.
uint32_t SyncModeWindowSeconds(const ToolFrameValues& values, uint32_t firstWaitMs);

// After a run's failure message: when the access point answered buffer-status
// queries since FrameStart and none found a reply from the watch waiting
// (BufferStatusAnswered, WatchReplySeen), one note on standard error that
// the watch did not answer and the user should start its sync mode within
// about SyncModeWindowSeconds of the prompt. Nothing after a stop or a
// hang-up, which have their own reasons.
void FrameNoteSilentWatch(const ToolFrameValues& values, uint32_t firstWaitMs);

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
