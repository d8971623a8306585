#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_system_kind.h"
#include "link/rux.h"
#include "no_access_point_hint.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "silent_watch_note.h"
#include "sync/frame.h"
#include "sync/requests.h"

namespace {

// One ordered record of what a run did: access point commands ("cmd 07"),
// console chunks ("out ..."/"err ..."), beeps and the frame's pauses. The link
// layer's own 1 ms command pauses are left out.
std::vector<std::string> g_timeline;
size_t g_seenBeeps = 0;
size_t g_seenChunks = 0;

// Beeps are not hooked: one made since the last event is listed after the
// text written since then.
void CatchUp() {
  const auto& chunks = FakeOs().transcript;
  for (; g_seenChunks < chunks.size(); ++g_seenChunks)
    g_timeline.push_back(std::string(chunks[g_seenChunks].first == 'O' ? "out " : "err ") +
                         chunks[g_seenChunks].second);
  const auto& beeps = FakeOs().beeps;
  for (; g_seenBeeps < beeps.size(); ++g_seenBeeps)
    g_timeline.push_back("beep " + std::to_string(beeps[g_seenBeeps].first) + " " +
                         std::to_string(beeps[g_seenBeeps].second));
}

std::vector<std::string> Timeline() {
  CatchUp();
  return g_timeline;
}

void ResetAll(int port = 5) {
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  OutputRedirected = false;
  g_timeline.clear();
  g_seenBeeps = g_seenChunks = 0;
  if (port > 0) FakePorts().ports = {{static_cast<uint32_t>(port), kFakeAccessPointDescription}};
  FakeOs().onSleep = [] {
    CatchUp();
    uint32_t ms = FakeOs().sleeps.back();
    if (ms >= 100) g_timeline.push_back("sleep " + std::to_string(ms));
  };
  FakeAp().respond = [](const FakeBytes& frame) -> std::optional<FakeBytes> {
    CatchUp();
    char code[8];
    snprintf(code, sizeof code, "cmd %02x", frame[1]);
    g_timeline.push_back(code);
    return std::nullopt;
  };
}

std::string Banner(const char* format) {
  char text[256];
  snprintf(text, sizeof text, format, BuildDate());
  return text;
}

// A tool whose work does nothing: the frame's own steps alone.
FrameTool IdleTool() {
  FrameTool tool;
  tool.work = [](FrameRun&) {};
  return tool;
}

// The row without the announce (no banner, no refusal, no reminder): what
// follows it, alone in the output.
ToolFrameValues Unannounced(const ToolFrameValues& values) {
  ToolFrameValues quiet = values;
  quiet.bannerFormat = nullptr;
  quiet.refusesRedirectedOutput = false;
  quiet.timingReminder = false;
  return quiet;
}

struct ToolCase {
  const char* name;
  const ToolFrameValues* values;
  const char* banner;  // nullptr: none
  bool refuses;
  bool reminds;
  int32_t initialResult;
};

const ToolCase kTools[] = {
    {"accuracy reader", &kAccuracyReaderFrame, "ORV2GET / TAMB8GET (accuracy reader) built %s\n",
     false, true, -2},
    {"memory dump", &kMemoryDumpFrame,
     "ORV2DUMP / TAMB8DUMP (internal configuration memory dump) built %s\n", false, false, -2},
    {"HEQ parameter tool", &kHeqParameterToolFrame,
     "ORV2PARAM / TAMB8PARAM (HEQ parameter get/set) built %s\n", true, false, -2},
    {"setter", &kTimeSetterFrame, "ORV2SET / TAMB8SET (time/TZ/DST setter) built %s\n", false, true,
     -2},
    {"temperature offset routine", &kTempoffRoutineFrame, nullptr, true, false, -3},
};

const char kReminder[] =
    "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n";
const char kNoAp[] = "Error finding access point!\n";
const char* const kWindowsHint = kNoAccessPointHint;

// The banner, the refusal of redirected output, the step before the link and
// the reminder, in that order; here no access point is found after them.
TEST(FrameAnnounce, BannerRefusalAndReminderFollowTheToolTable) {
  for (const ToolCase& tool : kTools) {
    for (bool redirected : {false, true}) {
      SCOPED_TRACE(std::string(tool.name) + (redirected ? ", redirected" : ", console"));
      ResetAll(0);
      OutputRedirected = redirected;
      const std::string banner = tool.banner ? Banner(tool.banner) : "";
      const bool refused = tool.refuses && redirected;
      FrameTool steps = IdleTool();
      std::string errBeforeLink = "(not run)";
      steps.beforeLink = [&](int32_t&) {
        errBeforeLink = FakeOs().err;
        return true;
      };

      const int32_t status = RunInFrame(*tool.values, "", steps);

      EXPECT_EQ(status, refused ? kResultRedirectRefused : tool.initialResult);
      EXPECT_EQ(FakeOs().out, banner + (refused ? "Redirecting output not allowed\n" : kNoAp));
      std::string err = redirected ? banner : "";
      EXPECT_EQ(errBeforeLink, refused ? "(not run)" : err);
      if (refused) err += "Redirecting output not allowed\n";
      if (!refused) err += (tool.reminds ? kReminder : "") + std::string(kNoAp) + kWindowsHint;
      EXPECT_EQ(FakeOs().err, err);
      EXPECT_TRUE(FakeAp().events.empty());
    }
  }
}

TEST(FrameAnnounce, BannerCarriesTheBuildDate) {
  ResetAll(0);
  RunInFrame(kMemoryDumpFrame, "", IdleTool());
  const std::string date = BuildDate();
  ASSERT_EQ(date.size(), 11u);  // "Mmm dd yyyy"
  EXPECT_NE(FakeOs().out.find(" built " + date + "\n"), std::string::npos);
}

// A step before the link that refuses ends the run with its status: no
// reminder, nothing opened, none of the tool's other steps.
TEST(FrameAnnounce, StepBeforeTheLinkEndsTheRunBeforeTheReminder) {
  ResetAll();
  bool otherStep = false;
  FrameTool steps;
  steps.beforeLink = [](int32_t& status) {
    status = -6;
    return false;
  };
  steps.work = [&](FrameRun&) { otherStep = true; };
  steps.afterClose = [&](int32_t) { otherStep = true; };
  steps.reportInterrupted = [&] { otherStep = true; };
  EXPECT_EQ(RunInFrame(kAccuracyReaderFrame, "", steps), -6);
  EXPECT_EQ(FakeOs().out, Banner(kTools[0].banner));
  EXPECT_EQ(FakeOs().err, "");
  EXPECT_EQ(FakeAp().opens, 0);
  EXPECT_FALSE(otherStep);
}

const char kLinuxHint[] =
    "Plug the access point in, or name its port, e.g. port=/dev/ttyACM0 (opening it needs the "
    "dialout group or the udev rule); see --help.\n";

// A tool whose work, and each step after it, only notes that it ran.
FrameTool NotedTool(bool& ran) {
  FrameTool tool;
  tool.work = [&ran](FrameRun&) { ran = true; };
  tool.afterClose = [&ran](int32_t) { ran = true; };
  tool.reportInterrupted = [&ran] { ran = true; };
  return tool;
}

TEST(FrameStart, NoAccessPointReportsOnBothStreamsAndOpensNothing) {
  for (const ToolCase& tool : kTools) {
    SCOPED_TRACE(tool.name);
    ResetAll(0);
    bool ran = false;
    EXPECT_EQ(RunInFrame(Unannounced(*tool.values), "", NotedTool(ran)), tool.initialResult);
    EXPECT_EQ(FakeOs().out, "Error finding access point!\n");
    // Then what to do about it, on standard error only.
    EXPECT_EQ(FakeOs().err, std::string("Error finding access point!\n") + kWindowsHint);
    EXPECT_EQ(FakeAp().opens, 0);
    EXPECT_TRUE(FakeAp().events.empty());
    EXPECT_TRUE(FakeOs().sleeps.empty());
    EXPECT_FALSE(ran);
  }
}

TEST(FrameStart, PortMissingAlthoughRegistered) {
  ResetAll(7);
  FakeAp().openFails = true;
  bool ran = false;
  EXPECT_EQ(RunInFrame(Unannounced(kAccuracyReaderFrame), "", NotedTool(ran)), -2);
  EXPECT_EQ(FakeAp().events, std::vector<std::string>{"open-failed \\\\.\\COM7"});
  EXPECT_EQ(FakeOs().out, "Error finding access point!\n");
  EXPECT_EQ(FakeOs().err, "Error finding access point!\n");
  EXPECT_TRUE(FakeAp().frames.empty());
  EXPECT_EQ(FakeAp().closes, 0);
  EXPECT_FALSE(ran);
}

TEST(FrameStart, LinkRefusingToStartResetsAndClosesWithoutAnySyncRequest) {
  for (const ToolCase& tool : kTools) {
    SCOPED_TRACE(tool.name);
    ResetAll();
    FakeAp().scripts[0x07].status = 5;  // RUX_SPL_Start refused
    bool ran = false;
    EXPECT_EQ(RunInFrame(Unannounced(*tool.values), "", NotedTool(ran)), tool.initialResult);
    const std::vector<std::string> expected = {"cmd 01",
                                               "sleep 1500",
                                               "cmd 07",
                                               "sleep 1500",
                                               "out Simplicity protocol could NOT be started!\n",
                                               "err Simplicity protocol could NOT be started!\n",
                                               "cmd 01"};
    EXPECT_EQ(Timeline(), expected);
    EXPECT_EQ(FakeAp().opens, 1);
    EXPECT_EQ(FakeAp().closes, 1);
    EXPECT_FALSE(FakeAp().open);
    EXPECT_TRUE(FakeApFramesWithCode(0x31).empty());
    EXPECT_TRUE(FakeApFramesWithCode(0x33).empty());
    EXPECT_TRUE(FakeOs().beeps.empty());
    EXPECT_FALSE(ran);
  }
}

// A tool whose work keeps a copy of what the frame handed it.
FrameTool CopyingTool(std::optional<FrameRun>& seen) {
  FrameTool tool;
  tool.work = [&seen](FrameRun& run) { seen = run; };
  return tool;
}

TEST(FrameStart, PortNamesOfOneToThreeDigits) {
  for (int port : {1, 4, 10, 255}) {
    ResetAll(port);
    std::optional<FrameRun> seen;
    RunInFrame(kHeqParameterToolFrame, "", CopyingTool(seen));
    ASSERT_TRUE(seen);
    const std::string expected = "\\\\.\\COM" + std::to_string(port);
    EXPECT_EQ(seen->portNumber, port);
    EXPECT_EQ(std::string(seen->portName), expected);
    ASSERT_EQ(FakeAp().openedPaths.size(), 1u);
    EXPECT_EQ(FakeAp().openedPaths[0], expected);
    // The rest of the 32-byte name buffer stays zero.
    for (size_t i = expected.size(); i < sizeof seen->portName; ++i)
      EXPECT_EQ(seen->portName[i], 0);
  }
}

// port= names the device: discovery is skipped, whatever it would find.
TEST(FrameStart, NamedPortIsOpenedWithoutDiscovery) {
  for (UsbPortListing listing : {UsbPortListing::kUnsupported, UsbPortListing::kListed}) {
    for (const char* named : {"/dev/ttyACM7", "\\\\.\\COM12"}) {
      SCOPED_TRACE(named);
      ResetAll(5);
      FakePorts().usbListing = listing;
      FakePorts().usbPorts = {UsbSerialPort()};
      std::optional<FrameRun> seen;
      RunInFrame(kMemoryDumpFrame, named, CopyingTool(seen));
      ASSERT_TRUE(seen);
      EXPECT_STREQ(seen->portName, named);
      EXPECT_EQ(FakeAp().openedPaths, std::vector<std::string>{named});
      EXPECT_EQ(FakePorts().calls, 0);
      EXPECT_EQ(FakePorts().usbCalls, 0);
    }
  }
}

TEST(FrameStart, NamedPortTooLongForTheNameIsRefused) {
  ResetAll(5);
  bool ran = false;
  const std::string named = "/dev/" + std::string(kPortNameSize, 'x');
  EXPECT_EQ(RunInFrame(Unannounced(kAccuracyReaderFrame), named, NotedTool(ran)), -2);
  const std::string message =
      "The port named with port= is too long.\nError finding access point!\n";
  EXPECT_EQ(FakeOs().out, message);
  EXPECT_EQ(FakeOs().err, message);
  EXPECT_EQ(FakeAp().opens, 0);
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_FALSE(ran);
}

// Where the system describes its ports by USB descriptors, their choice is
// opened, and RUX_GetCOM's numbered ports are not consulted; what discovery
// found out is said here, by the frame.
TEST(FrameStart, UsbDiscoveryOpensTheChosenPathOrNothing) {
  UsbSerialPort accessPoint;
  accessPoint.path = "/dev/ttyACM2";
  accessPoint.usb = accessPoint.cdcAcm = true;
  accessPoint.product = "CC1111 access point";
  UsbSerialPort other = accessPoint;
  other.path = "/dev/ttyACM3";
  other.product = "";
  const struct {
    const char* name;
    UsbPortListing listing;
    std::vector<UsbSerialPort> ports;
    const char* opened;  // nullptr: nothing opened
    std::string out;
    std::string err;  // the hint only when nothing could be the access point
  } cases[] = {
      {"named", UsbPortListing::kListed, {other, accessPoint}, "/dev/ttyACM2", "", ""},
      {"only CDC ACM",
       UsbPortListing::kListed,
       {other},
       "/dev/ttyACM3",
       "",
       "No port names the access point; using the only USB serial port, /dev/ttyACM3 (USB)\n"},
      {"none", UsbPortListing::kListed, {}, nullptr, kNoAp, kNoAp + std::string(kLinuxHint)},
      {"several",
       UsbPortListing::kListed,
       {other, other},
       nullptr,
       kNoAp,
       "Several serial ports could be the access point; none was opened:\n"
       "  /dev/ttyACM3 (USB)\n  /dev/ttyACM3 (USB)\n"
       "Name the access point's port with port=, for example port=/dev/ttyACM3\n" +
           std::string(kNoAp)},
      // The ports were never seen: no "plug it in", and the way round it.
      {"listing failed",
       UsbPortListing::kFailed,
       {},
       nullptr,
       "The serial ports could not be listed (the system's reason): name the access point's "
       "port with port=.\n" +
           std::string(kNoAp),
       "The serial ports could not be listed (the system's reason): name the access point's "
       "port with port=.\n" +
           std::string(kNoAp)},
  };
  const FakeSystemKindScope onLinux(SystemKind::kLinux);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll(5);  // a numbered port with the description: not used here
    FakePorts().usbListing = c.listing;
    FakePorts().usbPorts = c.ports;
    bool ran = false;
    const int32_t status = RunInFrame(Unannounced(kAccuracyReaderFrame), "", NotedTool(ran));
    EXPECT_EQ(ran, c.opened != nullptr);
    EXPECT_EQ(FakePorts().calls, 0);
    EXPECT_EQ(FakeOs().out, c.out);
    // Once the port is open the frame goes on to its prompt.
    EXPECT_EQ(FakeOs().err, c.err + (c.opened ? kAccuracyReaderFrame.waitMessage : ""));
    if (c.opened) {
      EXPECT_EQ(FakeAp().openedPaths, std::vector<std::string>{c.opened});
    } else {
      EXPECT_EQ(FakeAp().opens, 0);
      EXPECT_EQ(status, -2);
    }
  }
}

// A port another program holds: the channel's reason, then the usual failure.
TEST(FrameStart, BusyPortSaysWhy) {
  ResetAll(5);
  FakeAp().openFails = true;
  FakeAp().openProblem = "The serial port /dev/ttyACM0 is busy: another program holds it.";
  bool ran = false;
  EXPECT_EQ(RunInFrame(Unannounced(kHeqParameterToolFrame), "/dev/ttyACM0", NotedTool(ran)), -2);
  const std::string message =
      "The serial port /dev/ttyACM0 is busy: another program holds it.\n"
      "Error finding access point!\n";
  EXPECT_EQ(FakeOs().out, message);
  EXPECT_EQ(FakeOs().err, message);
  EXPECT_TRUE(FakeAp().frames.empty());
  EXPECT_FALSE(ran);
}

TEST(FrameRun, WholeRunInOrderWithPausesCuesAndFinalTest) {
  const struct {
    const ToolFrameValues* values;
    const char* wait;
    uint32_t hz, ms, pause;
    uint16_t workStatus;
  } tables[] = {
      {&kAccuracyReaderFrame,
       "Simplicity protocol started - now start watch in sync mode and wait about 25s.\n", 200, 200,
       2000, 1},
      {&kMemoryDumpFrame,
       "Simplicity protocol started - now start watch in sync mode and wait a few seconds.\n", 100,
       100, 2500, 0},
      {&kHeqParameterToolFrame, "Simplicity protocol started - now start watch in sync mode!\n",
       200, 200, 2000, 1},
      {&kTimeSetterFrame,
       "Simplicity protocol started - now start watch in sync mode and wait about 45s.\n", 200, 200,
       2000, 1},
      {&kTempoffRoutineFrame, "Simplicity protocol started - now start watch in sync mode\n", 200,
       200, 2000, 1},
  };
  for (size_t t = 0; t < sizeof tables / sizeof tables[0]; ++t) {
    const ToolCase& tool = kTools[t];
    for (uint16_t statusAfterWork : {0, 1}) {
      SCOPED_TRACE(std::string(tool.name) + ", status " + std::to_string(statusAfterWork));
      ResetAll();
      // Something waits in the access point from before: the flush takes it.
      FakeApQueueWatchReply(FakeWatchPacket({{1, 0x42}}));
      uint8_t flush[kSyncPacketSize] = {};
      std::optional<FrameRun> atWork;
      FrameTool steps;
      steps.flushBuffer = flush;
      steps.work = [&](FrameRun& run) {
        atWork = run;
        run.bufferStatus = statusAfterWork;
      };

      const int32_t result = RunInFrame(Unannounced(*tables[t].values), "", steps);

      ASSERT_TRUE(atWork);
      EXPECT_EQ(flush[1], 0x42);
      EXPECT_EQ(atWork->bufferStatus, tables[t].workStatus);
      EXPECT_EQ(atWork->result, tool.initialResult);
      const bool commError = tool.values->finalTest && statusAfterWork != 1;

      std::vector<std::string> expected = {
          "cmd 01",
          "sleep 1500",
          "cmd 07",
          "sleep 1500",
          std::string("err ") + tables[t].wait,
          "beep " + std::to_string(tables[t].hz) + " " + std::to_string(tables[t].ms),
          "sleep " + std::to_string(tables[t].pause),
          "cmd 33",
          "cmd 31",
          "sleep 1000",
          "cmd 09"};
      if (commError) {
        expected.push_back("out Communication error!\n");
        expected.push_back("err Communication error!\n");
      } else {
        expected.push_back("cmd 01");
      }
      EXPECT_EQ(Timeline(), expected);
      EXPECT_EQ(result, commError ? -1 : tool.initialResult);
      // The communication-error exit leaves the port open.
      EXPECT_EQ(FakeAp().closes, commError ? 0 : 1);
      ASSERT_EQ(FakeAp().watchRequests.size(), 1u);
      EXPECT_EQ(FakeHex(FakeAp().watchRequests[0]),
                "07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    }
  }
}

// ---- The tool's steps on every path after the start

// What the work does, and what the tool settles after the link stop.
enum class Work {
  kDone,           // result 0 (set by the work, or after the link stop)
  kSilentFailure,  // one buffer-status query finds no reply; result -1, status 0
  kStopped,        // a stop in the work; the work returns kResultInterrupted
  kStopAtEndSync,  // result 0; a stop during the pause after request 0x07
  kLinkStopFails,  // settled after the link stop: a failure that leaves the port
};

struct OrderCase {
  const char* name;
  bool settlesAfterLinkStop;  // the tool has afterLinkStop
  bool finalTest;
  Work work;
  int32_t status;
  std::vector<std::string> afterFlush;  // the timeline from the work on
  bool portOpen;                        // left open at the end
};

const std::string kNote = "err " + SilentWatchNote(9);  // 2000 ms after the cue, 7000 ms
const std::vector<std::string> kEndSync = {"cmd 31", "sleep 1000", "cmd 09"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const OrderCase kOrderCases[] = {
    {"settled in the work, done", false, false, Work::kDone, 0,
     Join({{"work"}, kEndSync, {"cmd 01", "afterClose 0"}}), false},
    // The note follows the work's failure at once, before sync mode ends.
    {"settled in the work, the watch silent", false, false, Work::kSilentFailure, -1,
     Join({{"work", "cmd 32", kNote}, kEndSync, {"cmd 01", "afterClose -1"}}), false},
    {"settled in the work, stopped in it", false, false, Work::kStopped, kResultInterrupted,
     Join({{"work", "signal"}, kEndSync, {"cmd 01", "afterClose -130", "reportInterrupted"}}),
     false},
    // What the work settled stands: a stop while sync mode ends undoes none of it.
    {"settled in the work, a stop while sync mode ends",
     false,
     false,
     Work::kStopAtEndSync,
     0,
     {"work", "cmd 31", "sleep 1000", "signal", "cmd 09", "cmd 01", "afterClose 0"},
     false},
    // One note, after the work, though the final test fails too.
    {"settled in the work, the watch silent, with the final test", false, true,
     Work::kSilentFailure, -1,
     Join({{"work", "cmd 32", kNote},
           kEndSync,
           {"out Communication error!\n", "err Communication error!\n", "afterClose -1"}}),
     true},
    {"settled after the link stop, done", true, true, Work::kDone, 0,
     Join({{"work"}, kEndSync, {"afterLinkStop", "cmd 01", "afterClose 0"}}), false},
    // The note follows the failure the tool settles after the link stop.
    {"settled after the link stop, the watch silent", true, false, Work::kSilentFailure, -1,
     Join({{"work", "cmd 32"}, kEndSync, {"afterLinkStop", kNote, "cmd 01", "afterClose -1"}}),
     false},
    {"settled after the link stop, a failure that leaves the port", true, false,
     Work::kLinkStopFails, -1,
     Join({{"work", "cmd 32"}, kEndSync, {"afterLinkStop", kNote, "afterClose -1"}}), true},
    {"settled after the link stop, the final test fails", true, true, Work::kSilentFailure, -1,
     Join({{"work", "cmd 32"},
           kEndSync,
           {"out Communication error!\n", "err Communication error!\n", kNote, "afterClose -1"}}),
     true},
    {"settled after the link stop, stopped in the work", true, true, Work::kStopped,
     kResultInterrupted,
     Join({{"work", "signal"}, kEndSync, {"cmd 01", "afterClose -130", "reportInterrupted"}}),
     false},
    // Until the tool settles its result, a stop interrupts the run.
    {"settled after the link stop, a stop while sync mode ends",
     true,
     true,
     Work::kStopAtEndSync,
     kResultInterrupted,
     {"work", "cmd 31", "sleep 1000", "signal", "cmd 09", "cmd 01", "afterClose -130",
      "reportInterrupted"},
     false},
};

void Signal() {
  CatchUp();
  g_timeline.push_back("signal");
  FakeOsSignal();
}

TEST(FrameRun, ToolStepsInOrderOnEveryPath) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    ToolFrameValues values = Unannounced(kAccuracyReaderFrame);
    values.finalTest = c.finalTest;
    const int32_t result =
        c.work == Work::kSilentFailure || c.work == Work::kLinkStopFails ? -1 : kResultDone;
    size_t flushEnd = 0;
    FrameTool steps;
    steps.firstWaitMs = 7000;
    steps.work = [&](FrameRun& run) {
      flushEnd = Timeline().size();
      g_timeline.push_back("work");
      if (c.work == Work::kSilentFailure || c.work == Work::kLinkStopFails) {
        PollForReply(run.bufferStatus, 1, 0);
      } else if (c.work == Work::kStopped) {
        Signal();
      } else if (c.work == Work::kStopAtEndSync) {
        FakeOs().onSleep = [record = FakeOs().onSleep] {
          record();
          if (FakeOs().sleeps.back() == 1000) Signal();
        };
      }
      if (!c.settlesAfterLinkStop)
        run.result = c.work == Work::kStopped ? kResultInterrupted : result;
    };
    if (c.settlesAfterLinkStop) {
      steps.afterLinkStop = [&](FrameRun& run) {
        g_timeline.push_back("afterLinkStop");
        run.result = result;
        return c.work != Work::kLinkStopFails;
      };
    }
    steps.afterClose = [](int32_t status) {
      CatchUp();
      g_timeline.push_back("afterClose " + std::to_string(status));
    };
    steps.reportInterrupted = [] { g_timeline.push_back("reportInterrupted"); };

    EXPECT_EQ(RunInFrame(values, "", steps), c.status);

    const std::vector<std::string> timeline = Timeline();
    ASSERT_LE(flushEnd, timeline.size());
    EXPECT_EQ(std::vector<std::string>(timeline.begin() + flushEnd, timeline.end()), c.afterFlush);
    EXPECT_EQ(FakeAp().open, c.portOpen);
  }
}

// A pause task that takes 300 ms of each pause (all of a shorter one).
std::vector<uint32_t> g_taskPauses;
uint32_t TakeThreeHundred(uint32_t pauseMs) {
  CatchUp();
  g_timeline.push_back("task " + std::to_string(pauseMs));
  g_taskPauses.push_back(pauseMs);
  return pauseMs < 300 ? pauseMs + 50 : 300;
}

TEST(FrameRun, PauseTaskRunsInEveryFramePauseAndTheSleepTakesTheRest) {
  ResetAll();
  g_taskPauses.clear();
  SetFramePauseTask(TakeThreeHundred);
  RunInFrame(Unannounced(kAccuracyReaderFrame), "", IdleTool());
  SetFramePauseTask(nullptr);

  EXPECT_EQ(g_taskPauses, (std::vector<uint32_t>{1500, 1500, 2000, 1000}));
  const std::vector<std::string> expected = {
      "cmd 01",
      "task 1500",
      "sleep 1200",
      "cmd 07",
      "task 1500",
      "sleep 1200",
      "err Simplicity protocol started - now start watch in sync mode and wait about 25s.\n",
      "beep 200 200",
      "task 2000",
      "sleep 1700",
      "cmd 33",
      "cmd 31",
      "task 1000",
      "sleep 700",
      "cmd 09",
      "cmd 01"};
  EXPECT_EQ(Timeline(), expected);
}

TEST(FrameRun, PauseTaskThatOverrunsLeavesNoSleep) {
  ResetAll();
  SetFramePauseTask([](uint32_t pauseMs) { return pauseMs + 5000; });
  RunInFrame(Unannounced(kAccuracyReaderFrame), "", IdleTool());
  SetFramePauseTask(nullptr);
  for (uint32_t ms : FakeOs().sleeps) EXPECT_LT(ms, 100u);
}

TEST(Cues, BlockReadBeepsRiseByAThousandHertz) {
  ResetAll();
  for (int block = 0; block < kBlockCount; ++block) BeepBeforeBlockRead(block);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {1000, 100}, {2000, 100}, {3000, 100}, {4000, 100}, {5000, 100}};
  EXPECT_EQ(FakeOs().beeps, expected);
}

// Own polling against a started link.
class OwnPolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    ASSERT_TRUE(RUX_OpenCOM("\\\\.\\COM5", 115200, 30, false, false));
    ASSERT_TRUE(RUX_SPL_Start());
    FakeOs().sleeps.clear();
    FakeAp().bufferStatusQueries = 0;
    FakeAp().frames.clear();
    BuildSimpleRequest(kRequestGetExtra3, request);
    memset(reply, 0xAB, sizeof reply);
  }
  uint8_t request[kSyncPacketSize];
  uint8_t reply[kSyncPacketSize];
};

TEST_F(OwnPolling, ReadsTheReplyOnceItIsWaiting) {
  FakeAp().watchReplyDelayMs = 250;
  FakeAp().watch = [](const FakeBytes& r) {
    return std::vector<FakeBytes>{FakeWatchPacket({{1, r[0]}, {18, 92}})};
  };
  uint16_t status = 0;
  EXPECT_TRUE(SendAndAwaitReply(status, request, reply, 150, 100));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(reply[1], 0x43);
  EXPECT_EQ(FakeAp().bufferStatusQueries, 3);  // ready after 250 ms: the third 100 ms poll
  EXPECT_EQ(FakeOs().sleeps, (std::vector<uint32_t>{100, 100, 100}));
}

TEST_F(OwnPolling, SilentWatchCostsAllPollsAndLeavesTheReplyAlone) {
  uint16_t status = 1;
  EXPECT_FALSE(SendAndAwaitReply(status, request, reply, 150, 10));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FakeAp().bufferStatusQueries, 150);
  EXPECT_EQ(FakeApFramesWithCode(0x33).size(), 0u);
  for (uint8_t b : reply) EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(FakeApFramesWithCode(0x31).size(), 1u);  // one attempt, no resend
}

TEST_F(OwnPolling, StatusOneFromAFailedQueryDoesNotCount) {
  FakeAp().scripts[0x32].status = 5;
  FakeAp().scripts[0x32].data = {1};
  uint16_t status = 0;
  EXPECT_FALSE(AwaitReply(status, reply, 20, 1));
  EXPECT_EQ(FakeAp().bufferStatusQueries, 20);
  EXPECT_EQ(FakeApFramesWithCode(0x33).size(), 0u);
}

TEST_F(OwnPolling, FailedReadReportsFalseWithStatusOne) {
  FakeApQueueWatchReply(FakeWatchPacket({{1, 7}}));
  FakeAp().scripts[0x33].status = 5;
  uint16_t status = 0;
  EXPECT_FALSE(AwaitReply(status, reply, 5, 5));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(FakeAp().bufferStatusQueries, 1);
  for (uint8_t b : reply) EXPECT_EQ(b, 0xAB);
}

}  // namespace
