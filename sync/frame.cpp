// The tool run frame (frame.h): the table of what differs between the tools,
// the frame's steps in the order RunInFrame takes them, and the polling the
// tools' work shares.
#include "sync/frame.h"

#include <cstdio>
#include <cstring>

#include "link/ap_commands.h"
#include "link/port_choice.h"
#include "link/rux.h"
#include "platform/serial.h"
#include "platform/os.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "platform/system_kind.h"
#include "platform/portable/stop.h"
#include "sync/requests.h"

// Each table entry is built field by field in a lambda that is a constant
// expression, so the five are still constant-initialised.

const ToolFrameValues kAccuracyReaderFrame = [] {
  ToolFrameValues v{};
  v.bannerFormat = "ORV2GET / TAMB8GET (accuracy reader) built %s\n";
  v.refusesRedirectedOutput = false;
  v.timingReminder = true;
  v.waitMessage =
      "Simplicity protocol started - now start watch in sync mode and wait about 25s.\n";
  v.cueFrequency = 200;
  v.cueDurationMs = 200;
  v.cuePauseMs = 2000;
  v.initialResult = kGetNoAccessPoint;
  v.finalTest = true;
  v.workBufferStatus = kBufferReplyWaiting;
  return v;
}();

// Our result rule: -2 when the link is not reached, 0 for a complete dump and
// -1 for an incomplete one (set by the tool).
const ToolFrameValues kMemoryDumpFrame = [] {
  ToolFrameValues v{};
  v.bannerFormat = "ORV2DUMP / TAMB8DUMP (internal configuration memory dump) built %s\n";
  v.refusesRedirectedOutput = false;
  v.timingReminder = false;
  v.waitMessage =
      "Simplicity protocol started - now start watch in sync mode and wait a few seconds.\n";
  v.cueFrequency = 100;
  v.cueDurationMs = 100;
  v.cuePauseMs = 2500;
  v.initialResult = kDumpNoAccessPoint;
  v.finalTest = false;
  v.workBufferStatus = 0;
  return v;
}();

const ToolFrameValues kHeqParameterToolFrame = [] {
  ToolFrameValues v{};
  v.bannerFormat = "ORV2PARAM / TAMB8PARAM (HEQ parameter get/set) built %s\n";
  v.refusesRedirectedOutput = true;
  v.timingReminder = false;
  v.waitMessage = "Simplicity protocol started - now start watch in sync mode!\n";
  v.cueFrequency = 200;
  v.cueDurationMs = 200;
  v.cuePauseMs = 2000;
  v.initialResult = kParamNoAccessPoint;
  v.finalTest = false;
  v.workBufferStatus = kBufferReplyWaiting;
  return v;
}();

// An access point that is not reached is a failure of the setter (-2).
const ToolFrameValues kTimeSetterFrame = [] {
  ToolFrameValues v{};
  v.bannerFormat = "ORV2SET / TAMB8SET (time/TZ/DST setter) built %s\n";
  v.refusesRedirectedOutput = false;
  v.timingReminder = true;
  v.waitMessage =
      "Simplicity protocol started - now start watch in sync mode and wait about 45s.\n";
  v.cueFrequency = 200;
  v.cueDurationMs = 200;
  v.cuePauseMs = 2000;
  v.initialResult = kSetNoAccessPoint;
  v.finalTest = false;
  v.workBufferStatus = kBufferReplyWaiting;
  return v;
}();

const ToolFrameValues kTempoffRoutineFrame = [] {
  ToolFrameValues v{};
  v.bannerFormat = nullptr;
  v.refusesRedirectedOutput = true;
  v.timingReminder = false;
  v.waitMessage = "Simplicity protocol started - now start watch in sync mode\n";
  v.cueFrequency = 200;
  v.cueDurationMs = 200;
  v.cuePauseMs = 2000;
  v.initialResult = kTempoffNoAccessPoint;
  v.finalTest = true;
  v.workBufferStatus = kBufferReplyWaiting;
  return v;
}();

namespace {

constexpr uint32_t kBaudRate = 115200;
constexpr uint16_t kOpenUnused = 30;
constexpr uint32_t kPauseAfterResetMs = 1500;
constexpr uint32_t kPauseAfterLinkStartMs = 1500;
constexpr uint32_t kPauseAfterEndSyncMs = 1000;
constexpr size_t kWindowsPortNameSize = 32;  // the bounded formatter's room for "\\.\COMn"

FramePauseTask g_pauseTask = nullptr;

// The part of a pause the task left: all of it without a task, none when the
// task took it all (or claims more).
uint32_t PauseLeft(uint32_t pauseMs) {
  if (g_pauseTask == nullptr) return pauseMs;
  const uint32_t spent = g_pauseTask(pauseMs);
  return spent >= pauseMs ? 0 : pauseMs - spent;
}

// A pause of the frame: the task first, then a sleep for the rest.
void FrameSleep(uint32_t pauseMs) { OsSleep(PauseLeft(pauseMs)); }

// ---- The steps of the frame, in the order RunInFrame takes them

// The banner (class banner) with the build date. A tool that refuses
// redirected output then writes "Redirecting output not allowed\n" (failure
// message) when standard output is redirected and returns false.
bool FrameAnnounce(const ToolFrameValues& values) {
  if (values.bannerFormat != nullptr) PrintBanner(values.bannerFormat, BuildDate());
  if (values.refusesRedirectedOutput && OutputRedirected) {
    // On both streams, as every failing exit: the redirected file then says
    // why it holds nothing more.
    PrintFailure("Redirecting output not allowed\n");
    return false;
  }
  return true;
}

void FrameRemindTiming(const ToolFrameValues& values) {
  if (values.timingReminder)
    PrintCue("Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n");
}

// Copies a device path into run.portName; false when it does not fit.
bool SetPortName(FrameRun& run, const std::string& path) {
  if (path.empty() || path.size() >= sizeof run.portName) return false;
  memcpy(run.portName, path.c_str(), path.size() + 1);
  return true;
}

enum class PortResolved { kYes, kNoneFound, kNot };

// The device to open: the one named with port= (the system's name for it,
// see SerialDevicePath), else discovery's choice: by USB descriptors where the
// system has them (FindUsbAccessPoint), else RUX_GetCOM and "\\.\COMn"
// through a bounded formatter. kNoneFound only when discovery found no
// candidate at all.
PortResolved ResolvePort(const std::string& port, FrameRun& run) {
  if (!port.empty()) {
    if (SetPortName(run, SerialDevicePath(port))) return PortResolved::kYes;
    PrintFailure("The port named with port= is too long.\n");
    return PortResolved::kNot;
  }
  std::string path;
  std::string note;
  std::string why;
  switch (FindUsbAccessPoint(path, note, why)) {
    case PortSearch::kFound:
      if (!note.empty()) PrintNote("%s", note.c_str());
      return SetPortName(run, path) ? PortResolved::kYes : PortResolved::kNot;
    case PortSearch::kNotFound: return PortResolved::kNoneFound;
    case PortSearch::kSeveral: PrintRefusal("%s", why.c_str()); return PortResolved::kNot;
    case PortSearch::kListingFailed:
      // Not "no access point": the ports were never seen. Naming the port
      // skips the listing.
      PrintFailure(
          "The serial ports could not be listed (%s): name the access point's port with "
          "port=.\n",
          why.c_str());
      return PortResolved::kNot;
    case PortSearch::kUnsupported: break;
  }
  if (!RUX_GetCOM(run.portNumber)) return PortResolved::kNoneFound;
  snprintf(run.portName, kWindowsPortNameSize, "\\\\.\\COM%d", run.portNumber);
  return PortResolved::kYes;
}

// After discovery found nothing: what a user can do about it.
void HintAtNoAccessPoint() {
  if (RunningSystem() == SystemKind::kWindows) {
    PrintNote(
        "Plug the access point in, or name its port, e.g. port=COM7 (the port the "
        "Device Manager shows for it); see --help.\n");
  } else {
    PrintNote(
        "Plug the access point in, or name its port, e.g. port=/dev/ttyACM0 (opening it "
        "needs the dialout group or the udev rule); see --help.\n");
  }
}

// RUX_Reset (not examined) and RUX_CloseCOM.
void FrameClose() {
  RUX_Reset();
  RUX_CloseCOM();
}

// From discovery to the flush: ResolvePort; RUX_OpenCOM(name, 115200, 30,
// false, false); RUX_Reset; 1500 ms; RUX_SPL_Start; 1500 ms; the wait
// message (cue); Beep and the tool's pause; one RUX_SYNC_ReadBuffer into
// `flushBuffer`, or a buffer of its own (result not examined); then
// run.bufferStatus at the table's work value. True when the tool's work may
// start; a stop requested once the link started skips what is left (no wait
// message, no flush) and is still true: the run's interrupted path ends sync
// mode and closes. False, with run.result at the table's initial value, when:
//   - no access point is found or its port does not open: "Error finding
//     access point!\n" (failure message), after the reason the serial channel
//     gives when it has one (a busy port), or discovery's (the ports could not
//     be listed, or several could be the access point); when discovery found
//     no candidate at all, one hint follows on standard error; nothing to
//     close;
//   - the link does not start: "Simplicity protocol could NOT be started!\n"
//     (failure message), then RUX_Reset and RUX_CloseCOM; no sync request is
//     sent, not even 0x07;
// and with run.result kResultInterrupted when a stop came before anything was
// sent ("Interrupted: nothing was sent to the access point.\n", failure
// message; nothing opened) or during the reset's pause (RUX_Reset and
// RUX_CloseCOM, then "Interrupted: the link to the watch was not started.\n").
bool FrameStart(const ToolFrameValues& values, const std::string& port, FrameRun& run,
                uint8_t* flushBuffer) {
  run.result = values.initialResult;
  run.portNumber = 0;
  memset(run.portName, 0, sizeof run.portName);
  run.bufferStatus = 0;

  if (FrameInterrupted()) {
    // Stopped before the access point was told anything: nothing to undo.
    PrintFailure("Interrupted: nothing was sent to the access point.\n");
    run.result = kResultInterrupted;
    return false;
  }
  const PortResolved resolved = ResolvePort(port, run);
  if (resolved != PortResolved::kYes) {
    PrintFailure("Error finding access point!\n");
    if (resolved == PortResolved::kNoneFound) HintAtNoAccessPoint();
    return false;
  }
  if (!RUX_OpenCOM(run.portName, kBaudRate, kOpenUnused, false, false)) {
    const char* problem = ApOpenProblem();
    if (problem) PrintFailure("%s\n", problem);
    PrintFailure("Error finding access point!\n");
    return false;
  }

  RUX_Reset();
  FrameSleep(kPauseAfterResetMs);
  if (FrameInterrupted()) {
    // The link was never started: the reset and the port are all there is to undo.
    FrameClose();
    PrintFailure("Interrupted: the link to the watch was not started.\n");
    run.result = kResultInterrupted;
    return false;
  }
  bool linkStarted = RUX_SPL_Start();
  FrameSleep(kPauseAfterLinkStartMs);
  if (!linkStarted) {
    PrintFailure("Simplicity protocol could NOT be started!\n");
    FrameClose();
    return false;
  }

  ForgetWatchReplies();
  // Once the link runs, a stop leaves the rest to the interrupted path (end
  // of sync mode, link stop, reset, close): the user is not told to start the
  // watch, and nothing more is asked.
  if (!FrameInterrupted()) {
    PrintCue("%s", values.waitMessage);
    OsBeep(values.cueFrequency, values.cueDurationMs);
    FrameSleep(values.cuePauseMs);
  }
  uint8_t ownBuffer[kSyncPacketSize];
  if (!FrameInterrupted()) RUX_SYNC_ReadBuffer(flushBuffer ? flushBuffer : ownBuffer);
  run.bufferStatus = values.workBufferStatus;
  return true;
}

// Request 0x07 with SyncSendCleanUpPacket (not awaited, result not examined),
// 1000 ms, RUX_SPL_Stop.
void FrameEndSync() {
  uint8_t request[kSyncPacketSize];
  BuildSimpleRequest(kRequestEndSync, request);
  SyncSendCleanUpPacket(request);
  // Kept after a signal too: the watch must hear 0x07 before the link stops.
  // A device that hung up carries nothing more, so there is nothing to wait for.
  if (StopRequestCause() != StopCause::kDeviceGone) OsPause(PauseLeft(kPauseAfterEndSyncMs));
  RUX_SPL_Stop();
}

// For the tools with the final test: when the link is down (FrameLinkUp),
// "Communication error!\n" (failure message), run.result at
// kResultCommunicationError, and false. Always true for the others.
bool FrameFinalTest(const ToolFrameValues& values, FrameRun& run) {
  if (!values.finalTest || FrameLinkUp(run)) return true;
  PrintFailure("Communication error!\n");
  run.result = kResultCommunicationError;
  return false;
}

// After a failure: the note that the watch never answered, when that is what
// the polling saw (RunInFrame says when). Queries the access point never
// answered tell nothing about the watch.
void FrameNoteSilentWatch(const ToolFrameValues& values, const FrameTool& tool, int32_t result) {
  if (result == kResultDone) return;
  if (WatchReplySeen() || !BufferStatusAnswered() || StopRequested()) return;
  PrintNote(
      "The watch did not answer: start its sync mode within about %u s of the prompt "
      "\"now start watch in sync mode\", then run the program again.\n",
      static_cast<unsigned>(SyncModeWindowSeconds(values, tool.firstWaitMs)));
}

}  // namespace

void SetFramePauseTask(FramePauseTask task) { g_pauseTask = task; }

bool FrameInterrupted() { return StopRequestCause() == StopCause::kSignal; }

bool FrameLinkUp(const FrameRun& run) {
  // After a hang-up the last status read is stale: the device is gone.
  return run.bufferStatus == kBufferReplyWaiting && StopRequestCause() != StopCause::kDeviceGone;
}

int32_t RunInFrame(const ToolFrameValues& values, const std::string& port, const FrameTool& tool) {
  if (!FrameAnnounce(values)) return kResultRedirectRefused;
  int32_t status = kResultDone;
  if (tool.beforeLink && !tool.beforeLink(status)) return status;
  FrameRemindTiming(values);
  FrameRun run;
  if (!FrameStart(values, port, run, tool.flushBuffer)) return run.result;

  tool.work(run);
  // Without a step after the link stop, the work has settled the result.
  const bool settledInWork = !tool.afterLinkStop;
  if (settledInWork) FrameNoteSilentWatch(values, tool, run.result);
  FrameEndSync();

  // A work that settled its result says whether a stop cut it short: one
  // that came later undoes nothing it did. Otherwise a stop until now counts.
  if (settledInWork ? run.result == kResultInterrupted : FrameInterrupted()) {
    FrameClose();
    if (tool.afterClose) tool.afterClose(kResultInterrupted);
    if (tool.reportInterrupted) tool.reportInterrupted();
    return kResultInterrupted;
  }
  bool linkStood = FrameFinalTest(values, run);
  if (linkStood && tool.afterLinkStop) linkStood = tool.afterLinkStop(run);
  if (!settledInWork) FrameNoteSilentWatch(values, tool, run.result);
  // A link that went down leaves the port open and the access point without
  // its reset: the process ends right after.
  if (linkStood) FrameClose();
  if (tool.afterClose) tool.afterClose(run.result);
  return run.result;
}

uint32_t SyncModeWindowSeconds(const ToolFrameValues& values, uint32_t firstWaitMs) {
  return (values.cuePauseMs + firstWaitMs) / 1000;
}

void BeepBeforeBlockRead(int block) { OsBeep(static_cast<uint32_t>(block + 1) * 1000u, 100); }

bool AwaitReply(uint16_t& bufferStatus, uint8_t* reply, int32_t polls, uint32_t intervalMs) {
  return PollForReply(bufferStatus, polls, intervalMs) && RUX_SYNC_ReadBuffer(reply);
}

bool SendAndAwaitReply(uint16_t& bufferStatus, const uint8_t* request, uint8_t* reply,
                       int32_t polls, uint32_t intervalMs) {
  RUX_SYNC_SendPacket(request);
  return AwaitReply(bufferStatus, reply, polls, intervalMs);
}

bool AwaitTaggedReply(uint16_t& bufferStatus, uint8_t* reply, int32_t polls, uint32_t intervalMs,
                      uint8_t tag) {
  for (int32_t i = 0; i < polls && !StopRequested(); ++i) {
    if (!PollForReply(bufferStatus, 1, intervalMs)) continue;
    if (!RUX_SYNC_ReadBuffer(reply)) return false;
    if (reply[kBlockTagPos] == tag) return true;
  }
  return false;
}

int DiscardWaitingReplies() {
  uint8_t dropped[kSyncPacketSize];
  int count = 0;
  uint16_t status = 0;
  // What is waiting waits already: one query each, no pause.
  while (count < kMaxDiscardedReplies && PollForReply(status, 1, 0) &&
         RUX_SYNC_ReadBuffer(dropped)) {
    ++count;
  }
  return count;
}
