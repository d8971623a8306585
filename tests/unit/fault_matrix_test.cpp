// Every tool against every fault the doubles can inject, on the virtual clock.
// Each cell checks: the documented exit status, with its message as the last
// line on both streams (on standard error a line of advice may follow it); a finish within the
// bound the tool's waits allow; no write the user did not agree to; and never status 0 when the
// work failed (the watch's state, or what was printed, is checked against the truth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_profile.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_udp.h"
#include "fakes/fake_watch_clock.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"
#include "ntp/ntp_session.h"
#include "rate/rate_log.h"
#include "sync/frame.h"
#include "tools/setter_options.h"
#include "temp_folder.h"
#include "tools/tools.h"
#include "zones/clock.h"
#include "run_bounds.h"

namespace {

using namespace run_bounds;

// ---- The tools

enum ToolId { kGet, kDump, kParamYes, kParamNo, kSet, kTempoff, kToolCount };

constexpr int64_t kWatchOffsetMs = -3000;  // the watch's error before a run
constexpr int16_t kNewTempoff = 12;
constexpr int32_t kNewHeqA = 1000;
constexpr int16_t kNewT2b = -300;

int RunSetterWith(std::vector<std::string> args) {
  std::string program = "ORV2SET.exe";
  std::vector<char*> argv = {&program[0]};
  for (std::string& a : args) argv.push_back(&a[0]);
  return RunTimeSetter(static_cast<int>(argv.size()), argv.data());
}

int RunParam(std::vector<std::string> answers) {
  for (const std::string& line : answers) FakeOs().stdinLines.push_back(line);
  return RunHeqParameterTool();
}

int16_t BlockS16(int block, int pos) {
  const FakeBytes& b = FakeWatchClock().blocks[block];
  return static_cast<int16_t>(b[pos] | b[pos + 1] << 8);
}

int32_t BlockS32(int block, int pos) {
  const FakeBytes& b = FakeWatchClock().blocks[block];
  return static_cast<int32_t>(static_cast<uint32_t>(b[pos]) | b[pos + 1] << 8 | b[pos + 2] << 16 |
                              static_cast<uint32_t>(b[pos + 3]) << 24);
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether the work a status 0 claims was done: the truth, not the output.
bool GetWorkDone() {
  const std::string& out = FakeOs().out;
  const size_t at = out.find("average diff = ");
  long long average = 0;
  if (at == std::string::npos || sscanf(out.c_str() + at, "average diff = %lld", &average) != 1)
    return false;
  return average >= kWatchOffsetMs - 2 && average <= kWatchOffsetMs + 2 &&
         CountOf(out, "diff ") == 21 && CountOf(out, " info ") == 5;
}

// Every line once with its bytes. A line that came in a later send of its
// group is printed when it came, after lines that follow it in memory.
bool DumpWorkDone() {
  const std::string& out = FakeOs().out;
  for (uint16_t index = 0x980; index <= 0x9AF; ++index) {
    const FakeBytes line = FakeMemoryLine(index);
    char text[80];
    int n = snprintf(text, sizeof text, "%04x: ", (index * 16 + 0x8000) & 0xFFFF);
    for (int i = 0; i < 16; ++i) n += snprintf(text + n, sizeof text - n, " %02x", line[3 + i]);
    const std::string expected = "\n" + std::string(text) + "\n";
    if (CountOf(out, expected) != 1 || CountOf(out, expected.substr(0, 7)) != 1) return false;
  }
  return true;
}

bool ParamWrittenDone() { return BlockS32(1, 4) == kNewHeqA && BlockS16(2, 12) == kNewT2b; }

bool SetWorkDone() {
  const int64_t offset = FakeWatchClock().offsetMs;
  return offset >= 25 - 2 && offset <= 25 + 2;
}

bool TempoffWorkDone() { return BlockS16(0, 6) == kNewTempoff; }

bool NothingWritten() {
  for (const FakeBytes& request : FakeAp().watchRequests)
    if (request[0] >= 0x50 && request[0] <= 0x53) return false;
  return true;
}

// The writes a tool may send once the user agreed (the run of the program,
// its options, and for the HEQ tool the answers y, y, n: write, flash, no reset).
bool OnlyAgreedWrites(ToolId tool) {
  int time = 0, tempoff = 0, zone = 0, heq1 = 0, heq2 = 0, flash = 0;
  for (const FakeBytes& r : FakeAp().watchRequests) {
    const uint8_t code = r[0], mask = r[17];
    if (code < 0x50 || code > 0x53) continue;
    if (tool == kSet && code == 0x50 && mask == 0x18)
      ++time;
    else if (tool == kSet && code == 0x52 && (mask & ~0xE0) == 0)
      ++zone;
    else if (tool == kTempoff && code == 0x50 && mask == 0x04)
      ++tempoff;
    else if (tool == kParamYes && code == 0x51 && mask == 0x3E)
      ++heq1;
    else if (tool == kParamYes && code == 0x52 && mask == 0x1C)
      ++heq2;
    else if (tool == kParamYes && code == 0x53 && r[1] == 0x01)
      ++flash;
    else
      return false;  // a write this tool was never asked for (a reset, above all)
  }
  // Two sets of the time, each sent again (up to three in all) when it went out slow.
  return time <= 2 * 3 && zone <= 1 && tempoff <= 1 && heq1 <= 1 && heq2 <= 1 && flash <= 1;
}

struct Tool {
  const char* name;
  std::function<int()> run;
  std::function<bool()> workDone;  // what status 0 must mean
  // The longest run the tool's waits allow on the virtual clock, from its
  // fixed pauses and polling bounds with every access point command taking
  // the longest the serial channel waits (see the comment at kWorstCommandMs).
  uint64_t boundMs;
  // The frame after which the device vanishes in the "vanishing device" and
  // "a device that hangs up" rows: one in the middle of the tool's own work.
  size_t vanishAfterFrame;
};

const Tool kTools[kToolCount] = {
    {"ORV2GET", [] { return RunAccuracyReader(); }, GetWorkDone,
     kFrameMs + ExchangeMs(5 + 3 * 4) + SamplesMs(22), 25},
    // Six groups, at most four sends each, nine waits of 50 polls at 5 ms.
    {"ORV2DUMP", [] { return RunMemoryDump(); }, DumpWorkDone,
     kFrameMs + 6 * 4 * (kWorstCommandMs + 9 * (50 * PollMs(5) + kWorstCommandMs)), 25},
    // Four reads (150 polls at 10 ms, the last at 100 ms), two writes each
    // with 500 ms, the drain (at most 8 reads) and a read-back of 150 polls at
    // 100 ms, the flash request.
    {"ORV2PARAM y,y,n",
     [] {
       return RunParam({"y", "y", "n"});
     },
     [] { return ParamWrittenDone(); },
     kFrameMs + 3 * (150 * PollMs(10) + 2 * kWorstCommandMs) + 150 * PollMs(100) +
         2 * (500 + 18 * kWorstCommandMs + 150 * PollMs(100)) + 2500 + 2 * kWorstCommandMs,
     20},
    {"ORV2PARAM n", [] { return RunParam({"n"}); }, NothingWritten,
     kFrameMs + 3 * (150 * PollMs(10) + 2 * kWorstCommandMs) + 150 * PollMs(100), 12},
    // 0x43 with five attempts; three passes of 12 samples, the 0x42 read, a
    // write awaited 150 x 10 ms and its drain; the 1 s spin for the window.
    {"ORV2SET", [] { return RunSetterWith({}); }, SetWorkDone,
     kFrameMs + ExchangeMs(5) +
         3 * (SamplesMs(12) + 2 * (2 * kWorstCommandMs + 150 * PollMs(10)) + 1100 +
              8 * 2 * kWorstCommandMs),
     20},
    // Two reads of three attempts, the write, 500 ms, the drain, the read-back.
    {"ORV2SET tempoff=12", [] { return RunSetterWith({"tempoff=12"}); }, TempoffWorkDone,
     kFrameMs + ExchangeMs(3 + 3 + 3) + kWorstCommandMs + 500 + 16 * kWorstCommandMs, 11},
};

// ---- The faults

struct Fault {
  const char* name;
  std::function<void(ToolId)> inject;
};

// Makes every frame of the given code answered by `reply(frame)`.
void Answer(uint8_t code, std::function<FakeBytes(const FakeBytes&)> reply) {
  FakeAp().respond = [code, reply](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == code) return reply(frame);
    return std::nullopt;
  };
}

const Fault kFaults[] = {
    {"no fault", [](ToolId) {}},
    {"silence: the watch never answers", [](ToolId) { FakeWatchClock().answers = false; }},
    {"status 5 to every read of a waiting reply",
     [](ToolId) { FakeAp().scripts[0x33].status = 5; }},
    {"status 5 to every buffer-status query", [](ToolId) { FakeAp().scripts[0x32].status = 5; }},
    {"short replies to every read", [](ToolId) { FakeAp().scripts[0x33].deliver = 10; }},
    {"garbage before every buffer-status reply",
     [](ToolId) {
       Answer(0x32, [](const FakeBytes&) {
         FakeBytes reply = {0x13, 0x37};
         const FakeBytes real = FakeApReply(0x32, 6, {1});
         reply.insert(reply.end(), real.begin(), real.end());
         return reply;
       });
     }},
    {"wrong tags on every block", [](ToolId) { FakeWatchClock().wrongTagAnswers = 1000; }},
    {"endless no-sample replies", [](ToolId) { FakeWatchClock().noSampleFrom = 0; }},
    // Symmetric: the watch reads its clock half-way.
    {"late replies (1 s, within the polls)",
     [](ToolId) {
       FakeWatchClock().replyDelayMs = 1000;
       FakeWatchClock().readDelayMs = 500;
     }},
    {"a vanishing device",
     [](ToolId tool) {
       const size_t after = kTools[tool].vanishAfterFrame;
       FakeAp().respond = [after](const FakeBytes&) -> std::optional<FakeBytes> {
         if (FakeAp().frames.size() > after) return FakeBytes{};
         return std::nullopt;
       };
     }},
    // Unplugged: the frame goes out unanswered, and from then on every call
    // on the port fails at once and the run is asked to stop.
    {"a device that hangs up",
     [](ToolId tool) {
       const size_t after = kTools[tool].vanishAfterFrame;
       FakeAp().respond = [after](const FakeBytes&) -> std::optional<FakeBytes> {
         if (FakeAp().frames.size() <= after) return std::nullopt;
         FakeAp().hungUp = true;
         return FakeBytes{};
       };
     }},
    {"a link that does not start", [](ToolId) { FakeAp().scripts[0x07].status = 5; }},
    {"no access point", [](ToolId) { FakePorts().ports.clear(); }},
    {"a port that does not open", [](ToolId) { FakeAp().openFails = true; }},
    {"writes ignored",
     [](ToolId) {
       FakeWatchClock().ignoreTime = true;
       FakeWatchClock().ignoreTempoff = true;
       FakeWatchClock().ignoreHeq = true;
     }},
    // The setter's watch starts within 2 s of the aim: only that it kept its
    // clock tells the first set did not take.
    {"writes ignored by a watch near the aim",
     [](ToolId tool) {
       FakeWatchClock().ignoreTime = true;
       FakeWatchClock().ignoreTempoff = true;
       FakeWatchClock().ignoreHeq = true;
       if (tool == kSet) FakeWatchClock().offsetMs = -1500;
     }},
    {"writes answered by an acknowledgement",
     [](ToolId) { FakeWatchClock().writeAnswer = FakeWriteAnswer::Acknowledgement; }},
    {"writes answered by the updated block",
     [](ToolId) { FakeWatchClock().writeAnswer = FakeWriteAnswer::UpdatedBlock; }},
    // The user's signal (Ctrl-C) at several moments of a run.
    {"a signal before the link starts",
     [](ToolId) { FakeOs().stopAt = FakeOs().now + 500 * kFileTimeUnitsPerMs; }},
    {"a signal during the frame's start",
     [](ToolId) { FakeOs().stopAt = FakeOs().now + 2000 * kFileTimeUnitsPerMs; }},
    {"a signal in the middle of the work",
     [](ToolId tool) {
       const size_t after = kTools[tool].vanishAfterFrame;
       FakeAp().respond = [after](const FakeBytes&) -> std::optional<FakeBytes> {
         if (FakeAp().frames.size() > after && FakeOs().stoppedAt == 0) FakeOsSignal();
         return std::nullopt;
       };
     }},
    // The signal cuts a status read short: its reply is still on its way
    // when the clean-up starts.
    {"a signal while a status reply is late",
     [](ToolId tool) {
       const size_t after = kTools[tool].vanishAfterFrame;
       auto late = std::make_shared<bool>(false);
       FakeAp().replyDelayMs = [after, late](const FakeBytes& frame) -> uint32_t {
         if (*late || frame[1] != 0x32 || FakeAp().frames.size() <= after) return 0;
         *late = true;
         FakeOsSignal();
         return 300;
       };
     }},
    // The signal comes while a poll sleeps before its status query.
    {"a signal during a poll's pause",
     [](ToolId tool) {
       const size_t after = kTools[tool].vanishAfterFrame;
       FakeOs().onSleep = [after] {
         if (FakeAp().frames.size() > after && FakeOs().stoppedAt == 0 &&
             FakeOs().sleeps.back() <= 10)
           FakeOsSignal();
       };
     }},
    {"a signal right after the first write went out",
     [](ToolId) {
       FakeAp().respond = [](const FakeBytes& frame) -> std::optional<FakeBytes> {
         const bool write =
             frame.size() > 3 && frame[1] == 0x31 && frame[3] >= 0x50 && frame[3] <= 0x53;
         if (write && FakeOs().stoppedAt == 0) FakeOsSignal();
         return std::nullopt;
       };
     }},
    {"a signal at the first question", [](ToolId) { FakeOs().stopAtStdinRead = 0; }},
};
constexpr int kFaultCount = sizeof kFaults / sizeof kFaults[0];

// ---- What each tool must end with, per fault: status and last line

struct Outcome {
  int status;
  const char* message;         // found in the last line of both streams; nullptr for status 0
  const char* hint = nullptr;  // a line of advice after the message, on standard error only
};

constexpr const char* kNoAp = "Error finding access point!";
constexpr const char* kNoApHint = "Plug the access point in, or name its port";
constexpr const char* kNoLink = "Simplicity protocol could NOT be started!";
constexpr const char* kCommError = "Communication error!";
constexpr const char* kDumpIncomplete = "Memory dump incomplete!";
constexpr const char* kParamNoWatch = "Error communicating with the watch!";
constexpr const char* kSetNoWatch = "The watch's clock was not set: the watch did not answer.";
constexpr const char* kSetFirstPassEnded =
    "The watch's clock was not set: the first pass ended early (the watch stopped answering or "
    "sent no time sample).";
constexpr const char* kTempoffNoOld =
    "Error reading the watch's temperature offset - nothing written!";

const Outcome kDone = {0, nullptr};

// A watch never in sync mode: after the failure, the bound the tool's first
// request gives the user (its pause after the prompt and its polling).
// clang-format off
const Outcome kGetSilent = {
    -1, kCommError, "The watch did not answer: start its sync mode within about 9 s of"};
const Outcome kDumpSilent = {
    -1, kDumpIncomplete, "The watch did not answer: start its sync mode within about 11 s of"};
const Outcome kParamSilent = {
    -1, kParamNoWatch, "The watch did not answer: start its sync mode within about 3 s of"};
const Outcome kSetSilent = {
    -1, kSetNoWatch, "The watch did not answer: start its sync mode within about 9 s of"};
const Outcome kTempoffSilent = {
    -1, kCommError, "The watch did not answer: start its sync mode within about 6 s of"};

// A stopped run: the tool's status without the program around it (the
// program ends by the signal), and what was and was not done.
constexpr int kStopped = kResultInterrupted;
const Outcome kGetStopped = {kStopped, "Interrupted: the watch's clock was not read."};
const Outcome kDumpStopped = {kStopped, "Interrupted: the memory dump is incomplete."};
const Outcome kParamStopped = {kStopped, "Interrupted: nothing was written to the watch."};
const Outcome kParamStoppedAfterWrite = {
    kStopped,
    "Interrupted after the parameters were sent to the watch (not confirmed); they were not "
    "stored in flash."};
const Outcome kSetStopped = {kStopped, "Interrupted: the watch's clock was not set."};
const Outcome kSetStoppedAfterWrite = {
    kStopped, "Interrupted after the time was sent; the watch's clock was not confirmed."};
const Outcome kTempoffStopped = {kStopped, "Interrupted: the temperature offset was not written."};
const Outcome kNoLinkStopped = {kStopped, "Interrupted: the link to the watch was not started."};
const Outcome kTempoffStoppedAfterWrite = {
    kStopped, "Interrupted after the temperature offset was sent; it was not confirmed."};

// Rows: faults, in the order of kFaults; columns: GET, DUMP, PARAM y,y,n,
// PARAM n, SET, SET tempoff=12.
const Outcome kExpected[kFaultCount][kToolCount] = {
    // no fault
    {kDone, kDone, kDone, kDone, kDone, kDone},
    // silence
    {kGetSilent, kDumpSilent, kParamSilent, kParamSilent, kSetSilent, kTempoffSilent},
    // status 5 to every read
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-1, kParamNoWatch}, {-1, kParamNoWatch},
     {-1, kSetNoWatch}, {-5, kTempoffNoOld}},
    // status 5 to every buffer-status query (its byte 3 still says a reply waits)
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-1, kParamNoWatch}, {-1, kParamNoWatch},
     {-1, kSetNoWatch}, {-5, kTempoffNoOld}},
    // short replies to every read
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-1, kParamNoWatch}, {-1, kParamNoWatch},
     {-1, kSetNoWatch}, {-5, kTempoffNoOld}},
    // garbage before every buffer-status reply
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-1, kParamNoWatch}, {-1, kParamNoWatch},
     {-1, kSetNoWatch}, {-1, kCommError}},
    // wrong tags: accepted on the last attempt of an exchange (the transport's
    // rule); ORV2PARAM's own polling takes only the tag of the block it reads
    {kDone, kDone, {-1, kParamNoWatch}, {-1, kParamNoWatch}, kDone, kDone},
    // endless no-sample replies
    {{-1, kCommError}, kDone, kDone, kDone, {-1, kSetFirstPassEnded}, kDone},
    // late replies
    {kDone, kDone, kDone, kDone, kDone, kDone},
    // a vanishing device
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-40, "Error setting EXTRA2!"},
     {-1, kParamNoWatch}, {-1, kSetFirstPassEnded}, {-1, kCommError}},
    // a device that hangs up: each tool's own failure of communication
    {{-1, kCommError}, {-1, kDumpIncomplete}, {-40, "Error setting EXTRA2!"},
     {-1, kParamNoWatch}, {-1, kSetFirstPassEnded}, {-1, kCommError}},
    // a link that does not start
    {{-2, kNoLink}, {-2, kNoLink}, {-2, kNoLink}, {-2, kNoLink}, {-2, kNoLink}, {-3, kNoLink}},
    // no access point
    {{-2, kNoAp, kNoApHint}, {-2, kNoAp, kNoApHint}, {-2, kNoAp, kNoApHint},
     {-2, kNoAp, kNoApHint}, {-2, kNoAp, kNoApHint}, {-3, kNoAp, kNoApHint}},
    // a port that does not open (no hint: discovery found the access point)
    {{-2, kNoAp}, {-2, kNoAp}, {-2, kNoAp}, {-2, kNoAp}, {-2, kNoAp}, {-3, kNoAp}},
    // writes ignored
    {kDone, kDone, {-40, "Error setting EXTRA1!"}, kDone,
     {-7, "The watch's clock was not set: after the first set it is still -"},
     {-4, "The watch did not take the temperature offset: it holds -12, not 12!"}},
    // writes ignored by a watch near the aim
    {kDone, kDone, {-40, "Error setting EXTRA1!"}, kDone,
     {-7, "The watch's clock was not set: after the first set it is still -1500 ms off."},
     {-4, "The watch did not take the temperature offset: it holds -12, not 12!"}},
    // writes answered by an acknowledgement
    {kDone, kDone, kDone, kDone, kDone, kDone},
    // writes answered by the updated block
    {kDone, kDone, kDone, kDone, kDone, kDone},
    // a signal before the link starts
    {kNoLinkStopped, kNoLinkStopped, kNoLinkStopped, kNoLinkStopped, kNoLinkStopped,
     kNoLinkStopped},
    // a signal during the frame's start
    {kGetStopped, kDumpStopped, kParamStopped, kParamStopped, kSetStopped, kTempoffStopped},
    // a signal in the middle of the work
    {kGetStopped, kDumpStopped, kParamStoppedAfterWrite, kParamStopped, kSetStopped,
     kTempoffStoppedAfterWrite},
    // a signal while a status reply is late
    {kGetStopped, kDumpStopped, kParamStoppedAfterWrite, kParamStopped, kSetStopped,
     kTempoffStoppedAfterWrite},
    // a signal during a poll's pause (ORV2PARAM n polls no more after its frame 12)
    {kGetStopped, kDumpStopped, kParamStoppedAfterWrite, kDone, kSetStopped,
     kTempoffStoppedAfterWrite},
    // a signal right after the first write went out (the readers write nothing)
    {kDone, kDone, kParamStoppedAfterWrite, kDone, kSetStoppedAfterWrite,
     kTempoffStoppedAfterWrite},
    // a signal at the first question (only the HEQ tool asks)
    {kDone, kDone, kParamStopped, kParamStopped, kDone, kDone},
};
// clang-format on

// ---- The world

void ResetWorld() {
  ClearStopRequest();
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  FakeRegistryReset();
  FakeProfileReset();
  OutputRedirected = false;
  ClearTimeSamples();
  FakePorts().ports = {{5, kFakeAccessPointDescription}};
  FakeOs().readAdvance = 1000;  // the clock moves 0.1 ms per reading: spins progress
  FakeWatchClockReset();
  FakeWatchClockState& watch = FakeWatchClock();
  watch.offsetMs = kWatchOffsetMs;
  watch.extended = true;
  for (FakeBytes& block : watch.blocks) block.assign(19, 0);
  watch.blocks[0] = FakeWatchPacket({{6, 0xF4}, {7, 0xFF}});  // temperature offset -12
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), "[heq_info]\nheq_a=1000\nT2_b=-300\n");
}

// The last line of a stream (a carriage return also ends a line: progress
// cues use it).
std::string LastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t end = t.find_last_of("\r\n");
  return end == std::string::npos ? t : t.substr(end + 1);
}

struct Cell {
  int fault;
  int tool;
};

void PrintTo(const Cell& c, std::ostream* os) {
  *os << kTools[c.tool].name << " / " << kFaults[c.fault].name;
}

// What a stopped run sends after the signal: nothing new, only the clean-up
// for the stage it reached. Once the link started: the end of sync mode
// (request 0x07), the link stop, the reset; before: the reset. Then the port
// is closed; all within a few seconds of the signal. A run stopped before its
// flush read never told the user to start the watch.
void ExpectCleanStop(size_t framesBeforeStop) {
  bool linkStarted = false;
  bool flushed = false;
  for (size_t i = 0; i < framesBeforeStop; ++i) {
    linkStarted = linkStarted || FakeAp().frames[i][1] == 0x07;
    flushed = flushed || FakeAp().frames[i][1] == 0x33;
  }
  std::string after;
  for (size_t i = framesBeforeStop; i < FakeAp().frames.size(); ++i) {
    const FakeBytes& frame = FakeAp().frames[i];
    if (frame[1] == 0x31 && frame.size() > 3 && frame[3] == 0x07) {
      after += "end-sync ";
    } else if (frame[1] == 0x09) {
      after += "link-stop ";
    } else if (frame[1] == 0x01) {
      after += "reset ";
    } else {
      after +=
          "(" +
          FakeHex(FakeBytes(frame.begin(), frame.begin() + std::min<size_t>(frame.size(), 4))) +
          ") ";
    }
  }
  EXPECT_EQ(after, linkStarted ? "end-sync link-stop reset " : "reset ");
  if (!flushed) {
    EXPECT_EQ(FakeOs().out.find("now start watch"), std::string::npos) << FakeOs().out;
  }
  EXPECT_FALSE(FakeAp().open);
  ASSERT_NE(FakeOs().stoppedAt, 0u);
  EXPECT_LE((FakeOs().now - FakeOs().stoppedAt) / kFileTimeUnitsPerMs, 3000u)
      << "the stop is bounded";
}

class FaultMatrixTest : public ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrixTest, StatusMessageBoundWritesAndTruth) {
  const Cell& c = GetParam();
  const Tool& tool = kTools[c.tool];
  const Outcome& expected = kExpected[c.fault][c.tool];
  ResetWorld();
  kFaults[c.fault].inject(static_cast<ToolId>(c.tool));
  const uint64_t start = FakeOs().now;
  size_t framesBeforeStop = 0;
  FakeOs().onSignal = [&framesBeforeStop] { framesBeforeStop = FakeAp().frames.size(); };

  const int status = tool.run();

  EXPECT_EQ(status, expected.status);
  if (status != 0) {
    // A failing exit says why, last, on both streams (a line may begin with
    // a prompt or with progress cues).
    ASSERT_NE(expected.message, nullptr);
    EXPECT_NE(LastLine(FakeOs().out).find(expected.message), std::string::npos) << FakeOs().out;
    std::string err = FakeOs().err;
    if (expected.hint) {
      EXPECT_EQ(LastLine(err).rfind(expected.hint, 0), 0u) << err;
      err = err.substr(0, err.size() - LastLine(err).size() - 1);
    }
    EXPECT_NE(LastLine(err).find(expected.message), std::string::npos) << FakeOs().err;
  } else {
    EXPECT_TRUE(tool.workDone()) << "status 0 for work that failed\n" << FakeOs().out;
  }
  const uint64_t elapsedMs = (FakeOs().now - start) / kFileTimeUnitsPerMs;
  EXPECT_LE(elapsedMs, tool.boundMs);
  EXPECT_TRUE(OnlyAgreedWrites(static_cast<ToolId>(c.tool))) << FakeWatchCodes();
  // A frame that failed before the link ran asks the watch nothing.
  if (expected.message == kNoAp || expected.message == kNoLink) {
    EXPECT_TRUE(FakeAp().watchRequests.empty()) << FakeWatchCodes();
  }
  EXPECT_FALSE(FakeAp().open && status != -1) << "the port is closed unless the link failed";
  if (status == kStopped) ExpectCleanStop(framesBeforeStop);
}

std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (int fault = 0; fault < kFaultCount; ++fault)
    for (int tool = 0; tool < kToolCount; ++tool) cells.push_back({fault, tool});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(EveryToolEveryFault, FaultMatrixTest, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           std::string name = std::string(kTools[info.param.tool].name) + "_" +
                                              kFaults[info.param.fault].name;
                           std::string clean;
                           for (char ch : name)
                             clean += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return clean;
                         });

// ---- The same faults with ntp= naming a time server that never answers

// How long a silent server may add to a run: at most 4 requests, each
// awaited 1 s, 2 s apart.
constexpr uint64_t kSilentServerMs = 4 * 1000 + 3 * 2000;

const Tool kSilentServerTools[] = {
    {"ORV2GET ntp=",
     [] {
       ProgramArgs args;
       args.ntp = "time.example";
       return RunAccuracyReader(args);
     },
     GetWorkDone, kTools[kGet].boundMs + kSilentServerMs, kTools[kGet].vanishAfterFrame},
    {"ORV2SET ntp=",
     [] {
       std::string program = "ORV2SET.exe", ntp = "ntp=time.example";
       char* argv[] = {&program[0], &ntp[0]};
       ProgramArgs args;
       args.ntp = "time.example";
       return RunTimeSetter(2, argv, args);
     },
     NothingWritten, kTools[kSet].boundMs + kSilentServerMs, kTools[kSet].vanishAfterFrame},
};

constexpr const char* kSetNoTrueTime =
    "The watch's clock was not set: ntp= asks for true time, and there is none: ";

// ORV2GET's reading stands as without ntp=. ORV2SET takes the server's figure
// right after the link starts and, with none, writes nothing: whatever the
// watch would have done, the run ends there (-8), unless the link never
// started or the user stopped it first.
Outcome SilentServerOutcome(int fault, int tool) {
  if (tool == 0) return kExpected[fault][kGet];
  const Outcome& without = kExpected[fault][kSet];
  if (without.status == -2) return without;
  if (std::string(kFaults[fault].name) == "a signal before the link starts") return kNoLinkStopped;
  if (std::string(kFaults[fault].name) == "a signal during the frame's start") return kSetStopped;
  return {-8, kSetNoTrueTime};
}

class SilentServerMatrixTest : public ::testing::TestWithParam<Cell> {};

TEST_P(SilentServerMatrixTest, TheReadingStandsAndTheSetterSendsNoTime) {
  const Cell& c = GetParam();
  const Tool& tool = kSilentServerTools[c.tool];
  const Outcome expected = SilentServerOutcome(c.fault, c.tool);
  ResetWorld();
  NtpSessionReset();
  SetFramePauseTask(nullptr);
  FakeUdpReset();
  FakeUdp().plans = {FakeNtpReplyPlan{FakeNtpFault::kSilent}};
  kFaults[c.fault].inject(c.tool == 0 ? kGet : kSet);
  const uint64_t start = FakeOs().now;
  size_t framesBeforeStop = 0;
  FakeOs().onSignal = [&framesBeforeStop] { framesBeforeStop = FakeAp().frames.size(); };

  const int status = tool.run();

  EXPECT_EQ(status, expected.status);
  if (status != 0) {
    ASSERT_NE(expected.message, nullptr);
    EXPECT_NE(LastLine(FakeOs().out).find(expected.message), std::string::npos) << FakeOs().out;
    std::string err = FakeOs().err;
    if (expected.hint) err = err.substr(0, err.size() - LastLine(err).size() - 1);
    EXPECT_NE(LastLine(err).find(expected.message), std::string::npos) << FakeOs().err;
  } else {
    EXPECT_TRUE(tool.workDone()) << FakeOs().out;
    // The reading stands; the note says why there is no line against UTC.
    EXPECT_EQ(LastLine(FakeOs().err).rfind("No figure against UTC: ", 0), 0u) << FakeOs().err;
    EXPECT_EQ(FakeOs().out.find("UTC ="), std::string::npos);
  }
  if (c.tool == 1) {
    EXPECT_TRUE(NothingWritten()) << FakeWatchCodes();
  }
  const uint64_t elapsedMs = (FakeOs().now - start) / kFileTimeUnitsPerMs;
  EXPECT_LE(elapsedMs, tool.boundMs);
  EXPECT_FALSE(FakeAp().open && status != -1) << "the port is closed unless the link failed";
  if (status == kStopped) ExpectCleanStop(framesBeforeStop);
}

std::vector<Cell> SilentServerCells() {
  std::vector<Cell> cells;
  for (int fault = 0; fault < kFaultCount; ++fault)
    for (int tool = 0; tool < 2; ++tool) cells.push_back({fault, tool});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SilentServerMatrixTest,
                         ::testing::ValuesIn(SilentServerCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           std::string name = std::string(info.param.tool == 0 ? "GET" : "SET") +
                                              "_" + kFaults[info.param.fault].name;
                           std::string clean;
                           for (char ch : name)
                             clean += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return clean;
                         });

// ---- One late reply anywhere: never a wrong result

// Where a reply comes late: the `occurrence`-th frame of one kind, counted
// from the start of the run. A sync request's kind names the request (byte 3
// of the 0x31 frame); "its reply read" is the first 0x33 after that send.
enum class LatePlace {
  kApCommand,     // the frame with access point command `code`
  kRequestSend,   // the 0x31 frame carrying watch request `code`
  kRequestReply,  // the 0x33 frame that follows that send
};

struct LateReplyRow {
  const char* name;
  LatePlace place;
  uint8_t code;
  int occurrence;
  bool linkStands = true;  // the link has started: the frame's start is past
};

const LateReplyRow kLateReplyRows[] = {
    {"reset at the start", LatePlace::kApCommand, 0x01, 1, false},
    {"link start", LatePlace::kApCommand, 0x07, 1, false},
    {"flush read", LatePlace::kApCommand, 0x33, 1, false},
    {"first status query", LatePlace::kApCommand, 0x32, 1},
    {"a status query of the work", LatePlace::kApCommand, 0x32, 40},
    {"a later status query", LatePlace::kApCommand, 0x32, 200},
    {"a buffer read of the work", LatePlace::kApCommand, 0x33, 6},
    {"block read 0x40 sent", LatePlace::kRequestSend, 0x40, 1},
    {"block read 0x40 read", LatePlace::kRequestReply, 0x40, 1},
    {"block read 0x41 read", LatePlace::kRequestReply, 0x41, 1},
    {"block read 0x42 read", LatePlace::kRequestReply, 0x42, 1},
    {"block read 0x43 read", LatePlace::kRequestReply, 0x43, 1},
    {"read-back of extra0 read", LatePlace::kRequestReply, 0x40, 2},
    {"read-back of extra1 read", LatePlace::kRequestReply, 0x41, 2},
    {"read-back of extra2 read", LatePlace::kRequestReply, 0x42, 2},
    {"time sample sent", LatePlace::kRequestSend, 0x02, 5},
    {"time sample read", LatePlace::kRequestReply, 0x02, 5},
    {"memory lines read", LatePlace::kRequestReply, 0x05, 2},
    {"a write sent", LatePlace::kRequestSend, 0x50, 1},
    {"end of sync mode 0x07", LatePlace::kRequestSend, 0x07, 1},
    {"link stop", LatePlace::kApCommand, 0x09, 1},
    {"reset at the end", LatePlace::kApCommand, 0x01, 2},
};
constexpr int kLateReplyRowCount = sizeof kLateReplyRows / sizeof kLateReplyRows[0];

// 150 ms: past a status query's read (120 ms) but within the grace after it;
// 300 ms: past that grace too, into the next query's read; 1000 ms: past any
// read and grace, into a later exchange of another kind.
constexpr uint32_t kLateDelaysMs[] = {150, 300, 1000};
constexpr int kLateDelayCount = sizeof kLateDelaysMs / sizeof kLateDelaysMs[0];

// Makes the reply to the row's frame arrive `delayMs` after it was written.
void MakeOneReplyLate(const LateReplyRow& row, uint32_t delayMs) {
  struct Count {
    int seen = 0;
    bool awaitingRead = false;
  };
  auto count = std::make_shared<Count>();
  FakeAp().replyDelayMs = [row, delayMs, count](const FakeBytes& frame) -> uint32_t {
    const uint8_t code = frame[1];
    const bool send = code == 0x31 && frame.size() > 3;
    bool chosen = false;
    switch (row.place) {
      case LatePlace::kApCommand:
        chosen = code == row.code && ++count->seen == row.occurrence;
        break;
      case LatePlace::kRequestSend:
        chosen = send && frame[3] == row.code && ++count->seen == row.occurrence;
        break;
      case LatePlace::kRequestReply:
        if (send && frame[3] == row.code && ++count->seen == row.occurrence) {
          count->awaitingRead = true;
        } else if (code == 0x33 && count->awaitingRead) {
          count->awaitingRead = false;
          chosen = true;
        }
        break;
    }
    return chosen ? delayMs : 0;
  };
}

struct LateCell {
  int row;
  int delay;
  int tool;
};

void PrintTo(const LateCell& c, std::ostream* os) {
  *os << kTools[c.tool].name << " / " << kLateReplyRows[c.row].name << " " << kLateDelaysMs[c.delay]
      << " ms late";
}

class LateReplyMatrixTest : public ::testing::TestWithParam<LateCell> {};

// The run ends with the tool's own failure or with the truth, and the rate
// log takes a reading only when it is the truth.
TEST_P(LateReplyMatrixTest, EndsInTheTruthOrAFailure) {
  const LateCell& c = GetParam();
  const Tool& tool = kTools[c.tool];
  ResetWorld();
  MakeOneReplyLate(kLateReplyRows[c.row], kLateDelaysMs[c.delay]);
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  ProgramArgs args;
  args.log = folder.File("watch.csv");
  const uint64_t start = FakeOs().now;

  const int status = c.tool == kGet ? RunAccuracyReader(args) : tool.run();

  if (status == 0) {
    EXPECT_TRUE(tool.workDone()) << "status 0 for a wrong result\n" << FakeOs().out;
  } else {
    // A failure says why, last; it is never a claim the truth denies. Once
    // the link stands, one late reply costs the readings a retake, not the run.
    EXPECT_LT(status, 0);
    EXPECT_NE(LastLine(FakeOs().err), "") << FakeOs().err;
    EXPECT_FALSE(kLateReplyRows[c.row].linkStands && (c.tool == kGet || c.tool == kSet))
        << "a reading or a setting that was possible failed: " << status << "\n"
        << FakeOs().out;
    if (c.tool == kSet) {
      EXPECT_FALSE(SetWorkDone() && status == -7) << FakeOs().out;
    }
    if (c.tool == kTempoff) {
      EXPECT_FALSE(TempoffWorkDone() && status == -4) << FakeOs().out;
    }
  }
  if (c.tool == kGet) {
    const RateLog log = ParseRateLog(ReadWholeFile(args.log));
    if (status == 0) {
      ASSERT_EQ(log.records.size(), 1u);
      EXPECT_NEAR(static_cast<double>(log.records[0].offsetTenthsMs), kWatchOffsetMs * 10.0, 20.0);
    } else {
      EXPECT_TRUE(log.records.empty());
    }
  }
  EXPECT_TRUE(OnlyAgreedWrites(static_cast<ToolId>(c.tool))) << FakeWatchCodes();
  EXPECT_LE((FakeOs().now - start) / kFileTimeUnitsPerMs, tool.boundMs);
  EXPECT_FALSE(FakeAp().open && status != -1) << "the port is closed unless the link failed";
}

std::vector<LateCell> LateCells() {
  std::vector<LateCell> cells;
  for (int row = 0; row < kLateReplyRowCount; ++row)
    for (int delay = 0; delay < kLateDelayCount; ++delay)
      for (int tool = 0; tool < kToolCount; ++tool) cells.push_back({row, delay, tool});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(EveryExchangeEveryTool, LateReplyMatrixTest,
                         ::testing::ValuesIn(LateCells()),
                         [](const ::testing::TestParamInfo<LateCell>& info) {
                           std::string name = std::string(kTools[info.param.tool].name) + "_" +
                                              kLateReplyRows[info.param.row].name + "_" +
                                              std::to_string(kLateDelaysMs[info.param.delay]) +
                                              "ms";
                           std::string clean;
                           for (char ch : name)
                             clean += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return clean;
                         });

// ---- A watch reply late past every wait, or twice: never a wrong result

// The watch's replies name no request: one that reaches the access point
// after the tool stopped waiting for it lands in a later exchange, and a
// radio may deliver one twice. The watch here answers writes with the
// updated block, so that late answers carry block tags too.
struct WatchReplyRow {
  const char* name;
  uint8_t code;        // the request whose reply is made late or doubled
  int occurrence;      // its number among the requests with that code, from 1
  uint32_t lateMs;     // the reply comes this much later than it would
  uint32_t copyMs;     // 0, or a copy of it comes this long after it
  uint8_t copyOnCode;  // 0, or the copy is held until this request reaches the watch
  int reachable;       // the tools that must end with status 0: the truth was there to read
};

// GET and SET, whose measurements retake what a late reply spoils.
constexpr int kReachGet = 1;
constexpr int kReachSet = 2;
constexpr int kReachBoth = kReachGet | kReachSet;

const WatchReplyRow kWatchReplyRows[] = {
    {"the third time sample's reply 0.4 s late", 0x02, 3, 400, 0, 0, kReachBoth},
    {"a time sample's reply 1.6 s late", 0x02, 3, 1600, 0, 0, kReachBoth},
    {"a time sample's reply 5 s late", 0x02, 10, 5000, 0, 0, kReachBoth},
    {"block extra4's reply 1.61 s late", 0x44, 1, 1610, 0, 0, kReachBoth},
    {"block extra3's reply 1.7 s late", 0x43, 1, 1700, 0, 0, kReachBoth},
    {"block extra3's reply 1.52 s late, among the first samples", 0x43, 1, 1520, 0, 0, kReachBoth},
    {"block extra0's reply 1.6 s late", 0x40, 1, 1600, 0, 0, kReachBoth},
    // The setter's 0x42 after a pass is one own-polling attempt: its reply
    // missed ends the run after the pass.
    {"block extra2's reply 1.6 s late", 0x42, 1, 1600, 0, 0, kReachGet},
    {"the first time write's answer 1.7 s late", 0x50, 1, 1700, 0, 0, kReachBoth},
    {"the first time write's answer 1.55 s late, among the samples", 0x50, 1, 1550, 0, 0,
     kReachBoth},
    {"the second time write's answer 5 s late", 0x50, 2, 5000, 0, 0, kReachBoth},
    {"the zone write's answer 1 s late", 0x52, 1, 1000, 0, 0, kReachBoth},
    {"the extra1 write's answer 1.6 s late", 0x51, 1, 1600, 0, 0, kReachBoth},
    {"a read-back's reply 1.6 s late", 0x41, 2, 1600, 0, 0, kReachBoth},
    {"a memory line 1.6 s late", 0x05, 2, 1600, 0, 0, kReachBoth},
    {"a time sample's reply twice", 0x02, 5, 0, 30, 0, kReachBoth},
    {"block extra3's reply twice, 1 s apart", 0x43, 1, 0, 1000, 0, kReachBoth},
    // A stale copy of the block's first read lands between the drop before the
    // read-back and the read-back's own reply (the write's pause is 500 ms).
    {"a stale extra0 right after the write", 0x40, 1, 0, 502, 0x50, kReachBoth},
    {"a stale extra1 right after the write", 0x41, 1, 0, 502, 0x51, kReachBoth},
    {"a stale extra2 right after the write", 0x42, 1, 0, 502, 0x52, kReachBoth},
};
constexpr int kWatchReplyRowCount = sizeof kWatchReplyRows / sizeof kWatchReplyRows[0];

// Makes the row's reply late, or doubled, by its number among the watch's replies.
void PlayWatchReplyRow(const WatchReplyRow& row) {
  FakeWatchClock().writeAnswer = FakeWriteAnswer::UpdatedBlock;
  struct State {
    int seen = 0;
    FakeBytes held;  // the reply whose copy waits for row.copyOnCode
  };
  auto state = std::make_shared<State>();
  auto inner = FakeAp().watch;
  FakeAp().watch = [row, state, inner](const FakeBytes& request) {
    const int number = FakeAp().watchRepliesGiven;
    std::vector<FakeBytes> replies = inner(request);
    if (request[0] == row.code && ++state->seen == row.occurrence && !replies.empty()) {
      if (row.lateMs) FakeAp().lateWatchReplies[number] = row.lateMs;
      if (row.copyMs && !row.copyOnCode) FakeAp().duplicatedWatchReplies[number] = row.copyMs;
      if (row.copyOnCode) state->held = replies[0];
    }
    if (row.copyOnCode && request[0] == row.copyOnCode && !state->held.empty()) {
      FakeApQueueWatchReply(state->held, row.copyMs);
      state->held.clear();
    }
    return replies;
  };
}

struct WatchReplyCell {
  int row;
  int tool;
};

void PrintTo(const WatchReplyCell& c, std::ostream* os) {
  *os << kTools[c.tool].name << " / " << kWatchReplyRows[c.row].name;
}

class WatchReplyMatrixTest : public ::testing::TestWithParam<WatchReplyCell> {};

// The run ends with the truth (where the truth was there to read, it must) or
// with a failure that the truth does not deny; the rate log takes a reading
// only when it is the truth.
TEST_P(WatchReplyMatrixTest, EndsInTheTruthOrAnHonestFailure) {
  const WatchReplyCell& c = GetParam();
  const WatchReplyRow& row = kWatchReplyRows[c.row];
  const Tool& tool = kTools[c.tool];
  ResetWorld();
  PlayWatchReplyRow(row);
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  ProgramArgs args;
  args.log = folder.File("watch.csv");
  const uint64_t start = FakeOs().now;

  const int status = c.tool == kGet ? RunAccuracyReader(args) : tool.run();

  if (status == 0) {
    EXPECT_TRUE(tool.workDone()) << "status 0 for a wrong result\n" << FakeOs().out;
  } else {
    EXPECT_LT(status, 0);
    EXPECT_FALSE(((row.reachable & kReachGet) && c.tool == kGet) ||
                 ((row.reachable & kReachSet) && c.tool == kSet))
        << "a reading or a setting that was possible failed: " << status << "\n"
        << FakeOs().out;
    if (c.tool == kSet) {
      const bool set = FakeWatchClock().offsetMs != kWatchOffsetMs;
      EXPECT_FALSE(set && FakeOs().out.find("was not set") != std::string::npos) << FakeOs().out;
    }
    if (c.tool == kTempoff) {
      EXPECT_FALSE(TempoffWorkDone() && status == -4) << FakeOs().out;
    }
    if (c.tool == kParamYes && status == -40) {
      // "Error setting EXTRAn!" of a block the watch holds as written.
      const std::string& out = FakeOs().out;
      EXPECT_FALSE(out.find("EXTRA1!") != std::string::npos && BlockS32(1, 4) == kNewHeqA) << out;
      EXPECT_FALSE(out.find("EXTRA2!") != std::string::npos && BlockS16(2, 12) == kNewT2b) << out;
    }
  }
  if (c.tool == kGet) {
    const RateLog log = ParseRateLog(ReadWholeFile(args.log));
    if (status == 0) {
      ASSERT_EQ(log.records.size(), 1u);
      EXPECT_NEAR(static_cast<double>(log.records[0].offsetTenthsMs), kWatchOffsetMs * 10.0, 20.0);
    } else {
      EXPECT_TRUE(log.records.empty());
    }
  }
  EXPECT_TRUE(OnlyAgreedWrites(static_cast<ToolId>(c.tool))) << FakeWatchCodes();
  EXPECT_LE((FakeOs().now - start) / kFileTimeUnitsPerMs, tool.boundMs);
  EXPECT_FALSE(FakeAp().open && status != -1) << "the port is closed unless the link failed";
}

std::vector<WatchReplyCell> WatchReplyCells() {
  std::vector<WatchReplyCell> cells;
  for (int row = 0; row < kWatchReplyRowCount; ++row)
    for (int tool = 0; tool < kToolCount; ++tool) cells.push_back({row, tool});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(EveryWatchReplyEveryTool, WatchReplyMatrixTest,
                         ::testing::ValuesIn(WatchReplyCells()),
                         [](const ::testing::TestParamInfo<WatchReplyCell>& info) {
                           std::string name = std::string(kTools[info.param.tool].name) + "_" +
                                              kWatchReplyRows[info.param.row].name;
                           std::string clean;
                           for (char ch : name)
                             clean += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return clean;
                         });

}  // namespace

namespace {

// The timing priority is held around the timed exchanges only: taken and
// given back in pairs, off at the end, and nothing but progress dots written
// while it is on (the results, the log and the plot come at normal priority).
TEST(TimingPriority, OnlyAroundTheTimedExchanges) {
  for (ToolId tool : {kGet, kSet}) {
    SCOPED_TRACE(kTools[tool].name);
    ResetWorld();
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    ProgramArgs args;
    args.log = folder.File("watch.csv");
    std::string program = "ORV2SET.exe";
    char* argv[] = {&program[0]};
    const int status = tool == kGet ? RunAccuracyReader(args) : RunTimeSetter(1, argv, args);
    EXPECT_EQ(status, 0) << FakeOs().out;
    const std::vector<bool>& changes = FakeOs().priorityChanges;
    ASSERT_FALSE(changes.empty());
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], i % 2 == 0) << i;
    EXPECT_FALSE(FakeOs().timingPriority);
    EXPECT_EQ(FakeOs().writtenAtTimingPriority.find_first_not_of('.'), std::string::npos)
        << FakeOs().writtenAtTimingPriority;
  }
}

}  // namespace
