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
  v.initialResult = kParamDone;  // the tool returns kParamNoAccessPoint itself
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

}  // namespace

void SetFramePauseTask(FramePauseTask task) { g_pauseTask = task; }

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

namespace {

// Copies a device path into run.portName; false when it does not fit.
bool SetPortName(FrameRun& run, const std::string& path) {
  if (path.empty() || path.size() >= sizeof run.portName) return false;
  memcpy(run.portName, path.c_str(), path.size() + 1);
  return true;
}

enum class PortResolved { kYes, kNoneFound, kNot };

// The device to open: the one named with port=, else discovery's choice.
// kNoneFound only when discovery found no candidate at all.
PortResolved ResolvePort(const ProgramArgs& args, FrameRun& run) {
  if (!args.port.empty()) {
    if (SetPortName(run, SerialDevicePath(args.port))) return PortResolved::kYes;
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

}  // namespace

bool FrameStart(const ToolFrameValues& values, FrameRun& run, uint8_t* flushBuffer,
                const ProgramArgs& args) {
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
  const PortResolved resolved = ResolvePort(args, run);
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
    FrameClose(run);
    PrintFailure("Interrupted: the link to the watch was not started.\n");
    run.result = kResultInterrupted;
    return false;
  }
  bool linkStarted = RUX_SPL_Start();
  FrameSleep(kPauseAfterLinkStartMs);
  if (!linkStarted) {
    PrintFailure("Simplicity protocol could NOT be started!\n");
    FrameClose(run);
    return false;
  }

  ForgetWatchReplies();
  // Once the link runs, a stop leaves the rest to the tool's interrupted
  // path (end of sync mode, link stop, reset, close): the user is not told to
  // start the watch, and nothing more is asked.
  if (!FrameInterrupted()) {
    PrintCue("%s", values.waitMessage);
    OsBeep(values.cueFrequency, values.cueDurationMs);
    FrameSleep(values.cuePauseMs);
  }
  if (!FrameInterrupted()) RUX_SYNC_ReadBuffer(flushBuffer);
  run.bufferStatus = values.workBufferStatus;
  return true;
}

void FrameEndSync(FrameRun& run) {
  (void)run;
  uint8_t request[kSyncPacketSize];
  BuildSimpleRequest(kRequestEndSync, request);
  SyncSendCleanUpPacket(request);
  // Kept after a signal too: the watch must hear 0x07 before the link stops.
  // A device that hung up carries nothing more, so there is nothing to wait for.
  if (StopRequestCause() != StopCause::kDeviceGone) OsPause(PauseLeft(kPauseAfterEndSyncMs));
  RUX_SPL_Stop();
}

bool FrameInterrupted() { return StopRequestCause() == StopCause::kSignal; }

bool FrameLinkUp(const FrameRun& run) {
  // After a hang-up the last status read is stale: the device is gone.
  return run.bufferStatus == kBufferReplyWaiting && StopRequestCause() != StopCause::kDeviceGone;
}

bool FrameFinalTest(const ToolFrameValues& values, FrameRun& run) {
  if (!values.finalTest || FrameLinkUp(run)) return true;
  if (FrameInterrupted()) return true;
  PrintFailure("Communication error!\n");
  run.result = kResultCommunicationError;
  return false;
}

int32_t FrameClose(FrameRun& run) {
  RUX_Reset();
  RUX_CloseCOM();
  return run.result;
}

int32_t FrameEnd(const ToolFrameValues& values, FrameRun& run) {
  FrameEndSync(run);
  if (!FrameFinalTest(values, run)) return run.result;
  return FrameClose(run);
}

uint32_t SyncModeWindowSeconds(const ToolFrameValues& values, uint32_t firstWaitMs) {
  return (values.cuePauseMs + firstWaitMs) / 1000;
}

void FrameNoteSilentWatch(const ToolFrameValues& values, uint32_t firstWaitMs) {
  // Queries the access point never answered tell nothing about the watch.
  if (WatchReplySeen() || !BufferStatusAnswered() || StopRequested()) return;
  PrintNote(
      "The watch did not answer: start its sync mode within about %u s of the prompt "
      "\"now start watch in sync mode\", then run the program again.\n",
      static_cast<unsigned>(SyncModeWindowSeconds(values, firstWaitMs)));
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
