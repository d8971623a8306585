// The campaign's tools, each with its bound of virtual time, and its one
// table of invariants, checked after every run against the doubles' truth.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_log_files.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_profile.h"
#include "fakes/fake_registry.h"
#include "fakes/fake_udp.h"
#include "fakes/fake_watch_clock.h"
#include "fault_campaign.h"
#include "ntp/ntp_session.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"
#include "rate/rate_log.h"
#include "sync/frame.h"
#include "temp_folder.h"
#include "tools/help.h"
#include "tools/tools.h"
#include "zones/clock.h"
#include "run_bounds.h"

namespace {

using namespace run_bounds;

constexpr int64_t kWatchOffsetMs = -3000;  // the watch's error before a run
constexpr int64_t kSetAimMs = 25;          // ORV2SET's aim against the PC (or UTC with ntp=)
constexpr int16_t kNewTempoff = 12;
constexpr int32_t kNewHeqA = 1000;
constexpr int16_t kNewT2b = -300;
constexpr int kStoppedStatus = -130;  // a tool's status when the user stopped it

// ---- Bounds of virtual time (the shared ones are in run_bounds.h)
// A time server: at most 4 requests, each awaited 1 s, 2 s apart.
constexpr uint64_t kServerMs = 4 * 1000 + 3 * 2000;

constexpr uint64_t kGetMs = kFrameMs + ExchangeMs(5 + 3 * 4) + SamplesMs(22);
constexpr uint64_t kSetMs = kFrameMs + ExchangeMs(5) +
                            3 * (SamplesMs(12) + 2 * (2 * kWorstCommandMs + 150 * PollMs(10)) +
                                 1100 + 16 * kWorstCommandMs);
// Four block reads, two writes with their 500 ms pause, drains of 8 reads and
// read-backs at 100 ms, the flash store and the reset, each with its pause.
constexpr uint64_t kParamMs =
    kFrameMs + 3 * (150 * PollMs(10) + 2 * kWorstCommandMs) + 150 * PollMs(100) +
    2 * (500 + 18 * kWorstCommandMs + 150 * PollMs(100)) + 2 * (2500 + 2 * kWorstCommandMs);
// Six groups of lines, at most four sends each, nine waits of 50 polls at 5 ms.
constexpr uint64_t kDumpMs =
    kFrameMs + 6 * 4 * (kWorstCommandMs + 9 * (50 * PollMs(5) + kWorstCommandMs));
// Two reads of three attempts, the write, its pause, the drain, the read-back.
constexpr uint64_t kTempoffMs =
    kFrameMs + ExchangeMs(9) + kWorstCommandMs + 500 + 16 * kWorstCommandMs;

int RunSetter(std::vector<std::string> options, const ProgramArgs& args) {
  std::string program = "ORV2SET.exe";
  std::vector<char*> argv = {&program[0]};
  for (std::string& option : options) argv.push_back(&option[0]);
  return RunTimeSetter(static_cast<int>(argv.size()), argv.data(), args);
}

ProgramArgs Args(const std::string& log, bool server) {
  ProgramArgs args;
  args.log = log;
  if (server) args.ntp = "time.example";
  return args;
}

struct ToolRow {
  const char* name;
  ProgramId program;
  const char* statusSection;  // the part of --help whose statuses apply ("" all)
  uint64_t boundMs;
  std::function<int(const CampaignSchedule&, const std::string& log)> run;
};

const ToolRow kToolRows[kCampaignToolCount] = {
    {"get", ProgramId::kGet, "", kGetMs,
     [](const CampaignSchedule&, const std::string& log) {
       return RunAccuracyReader(Args(log, false));
     }},
    {"get-ntp", ProgramId::kGet, "", kGetMs + kServerMs,
     [](const CampaignSchedule&, const std::string& log) {
       return RunAccuracyReader(Args(log, true));
     }},
    {"set", ProgramId::kSet, "time", kSetMs,
     [](const CampaignSchedule&, const std::string& log) {
       return RunSetter({}, Args(log, false));
     }},
    {"set-ntp", ProgramId::kSet, "time", kSetMs + kServerMs,
     [](const CampaignSchedule&, const std::string& log) {
       return RunSetter({"ntp=time.example"}, Args(log, true));
     }},
    {"tempoff", ProgramId::kSet, "With tempoff=:", kTempoffMs,
     [](const CampaignSchedule&, const std::string& log) {
       return RunSetter({"tempoff=12"}, Args(log, false));
     }},
    {"param", ProgramId::kParam, "", kParamMs,
     [](const CampaignSchedule& schedule, const std::string& log) {
       for (const std::string& line : CampaignParamAnswers(schedule.paramAnswers))
         FakeOs().stdinLines.push_back(line);
       return RunHeqParameterTool(Args(log, false));
     }},
    {"dump", ProgramId::kDump, "", kDumpMs,
     [](const CampaignSchedule&, const std::string&) { return RunMemoryDump(); }},
};

// ---- What a run leaves: the doubles' truth

struct TimedRequest {
  FakeBytes request;
  uint64_t at;  // virtual time it reached the watch
};

struct Run {
  const CampaignSchedule* schedule;
  const ToolRow* tool;
  int status;
  uint64_t elapsedMs;
  size_t framesBeforeStop;  // frames written when the stop was requested
  std::vector<TimedRequest> requests;
  std::string log;         // the rate log's text after the run
  std::string plot;        // the plot's text after the run ("" none)
  double readToleranceMs;  // 1 ms plus the watch path's half asymmetry
  bool appendsRefused;     // the log's disk refused every append
};

bool Stopped() { return FakeOs().stoppedAt != 0; }

bool UsesServer(const Run& run) {
  return run.schedule->tool == CampaignTool::kGetNtp || run.schedule->tool == CampaignTool::kSetNtp;
}

// The offset a time write carries: the time it sends minus the PC's local
// time when it reached the watch, in ms.
double WrittenOffsetMs(const TimedRequest& write) {
  const FakeBytes& p = write.request;
  const uint16_t count = static_cast<uint16_t>(p[8] | p[9] << 8);
  const int year = p[14] | p[15] << 8;
  const double sent = static_cast<double>(FakeFileTime(year, p[16], p[13], p[10], p[11], p[12])) +
                      count * 1e7 / 32768;
  const double local = static_cast<double>(write.at) -
                       FakeOs().localBiasMinutes * 60.0 * 1000 * kFileTimeUnitsPerMs +
                       FakeWatchClock().processDelayMs * static_cast<double>(kFileTimeUnitsPerMs);
  return (sent - local) / kFileTimeUnitsPerMs;
}

// The watch's offset against the PC that ORV2SET aims at.
double SetAimMs(const Run& run) {
  return kSetAimMs + (UsesServer(run) ? run.schedule->serverShiftMs : 0.0);
}

// How far ORV2SET may land from its aim: 100 ms, plus, against a time server,
// the error its stamps allow (half the path's asymmetry, and a hold it did not
// declare), which no client can see.
double SetToleranceMs(const Run& run) {
  double worst = 0;
  if (UsesServer(run)) {
    for (const FakeNtpReplyPlan& plan : FakeUdp().plans) {
      worst = std::max(
          worst, std::fabs(plan.outboundMs - plan.returnMs + plan.claimedHoldMs - plan.holdMs) / 2);
    }
  }
  return 100 + worst;
}

int16_t S16(const FakeBytes& b, int at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
int32_t S32(const FakeBytes& b, int at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

bool IsWrite(const FakeBytes& request) { return request[0] >= 0x50 && request[0] <= 0x53; }

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// ---- The invariants: each returns "" when it holds, else what the truth was

std::string WithinBound(const Run& run) {
  if (run.elapsedMs <= run.tool->boundMs) return "";
  return Format("ran %.0f ms, bound %.0f ms", static_cast<double>(run.elapsedMs),
                static_cast<double>(run.tool->boundMs));
}

// The statuses the tool's --help lists (in its section), and the stop's.
std::string DocumentedStatus(const Run& run) {
  if (run.status == kStoppedStatus && Stopped()) return "";
  std::string help = HelpText(run.tool->program);
  const std::string section = run.tool->statusSection;
  const size_t split = help.find("With tempoff=:");
  if (section == "time" && split != std::string::npos) help = help.substr(0, split);
  if (section == "With tempoff=:") help = help.substr(split);
  char line[32];
  std::snprintf(line, sizeof line, "\n  %d ", run.status);
  if (help.find(line) != std::string::npos) return "";
  return Format("status %.0f is not in --help", run.status);
}

std::string GetResultRight(const Run& run) {
  const std::string& out = FakeOs().out;
  const size_t at = out.rfind("average diff = ");
  double average = 0;
  if (at == std::string::npos || std::sscanf(out.c_str() + at, "average diff = %lf", &average) != 1)
    return "status 0 without an average";
  if (std::fabs(average - kWatchOffsetMs) <= run.readToleranceMs + 0.5) return "";
  return Format("average diff %.1f ms, the watch is %.1f ms off", average,
                static_cast<double>(kWatchOffsetMs));
}

std::string DumpRight() {
  // Every line the watch holds, once, with its bytes; nothing else.
  std::istringstream out(FakeOs().out);
  std::set<int> seen;
  std::string line;
  while (std::getline(out, line)) {
    unsigned address = 0;
    unsigned bytes[16];
    if (std::sscanf(line.c_str(),
                    "%4x:  %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x %2x",
                    &address, &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5],
                    &bytes[6], &bytes[7], &bytes[8], &bytes[9], &bytes[10], &bytes[11], &bytes[12],
                    &bytes[13], &bytes[14], &bytes[15]) != 17 ||
        line.size() < 5 || line[4] != ':')
      continue;
    const int index = static_cast<int>(((address - 0x8000) & 0xFFFF) / 16);
    if (index < 0x980 || index > 0x9AF) return "a line outside the watch's memory: " + line;
    const FakeBytes truth = FakeMemoryLine(static_cast<uint16_t>(index));
    for (int i = 0; i < 16; ++i)
      if (bytes[i] != truth[3 + i]) return "a line the watch does not hold: " + line;
    if (!seen.insert(index).second) return "a line printed twice: " + line;
  }
  if (seen.size() != 0x30) return Format("%.0f of 48 lines", static_cast<double>(seen.size()));
  return "";
}

std::string RightResult(const Run& run) {
  if (run.status != 0) return "";
  const FakeWatchClockState& watch = FakeWatchClock();
  const std::vector<std::string>& answers = CampaignParamAnswers(run.schedule->paramAnswers);
  switch (run.schedule->tool) {
    case CampaignTool::kGet:
    case CampaignTool::kGetNtp: return GetResultRight(run);
    case CampaignTool::kSet:
    case CampaignTool::kSetNtp:
      if (std::fabs(watch.offsetMs - SetAimMs(run)) <= SetToleranceMs(run)) return "";
      return Format("the watch is %.0f ms off, aim %.1f", static_cast<double>(watch.offsetMs),
                    SetAimMs(run));
    case CampaignTool::kTempoff:
      if (S16(watch.blocks[0], 6) == kNewTempoff) return "";
      return Format("the watch holds temperature offset %.0f", S16(watch.blocks[0], 6));
    case CampaignTool::kParam:
      if (answers[0] != "y" ||
          (S32(watch.blocks[1], 4) == kNewHeqA && S16(watch.blocks[2], 12) == kNewT2b))
        return "";
      return Format("the watch holds heq_a %.0f, T2_b %.0f", S32(watch.blocks[1], 4),
                    S16(watch.blocks[2], 12));
    case CampaignTool::kDump: return DumpRight();
    default: return "";
  }
}

// Each write by its code, mask and the fields the tool's inputs fix.
std::string OnlyMeantWrites(const Run& run) {
  const std::vector<std::string>& answers = CampaignParamAnswers(run.schedule->paramAnswers);
  auto said = [&answers](size_t i) { return i < answers.size() && answers[i] == "y"; };
  const CampaignTool tool = run.schedule->tool;
  const bool setter = tool == CampaignTool::kSet || tool == CampaignTool::kSetNtp;
  for (const TimedRequest& write : run.requests) {
    const FakeBytes& r = write.request;
    if (!IsWrite(r)) continue;
    const uint8_t code = r[0], mask = r[17];
    bool meant = false;
    if (setter && code == 0x50 && mask == 0x18 && r[18] == 90) {
      const double offset = WrittenOffsetMs(write);
      if (std::fabs(offset - SetAimMs(run)) > SetToleranceMs(run))
        return Format("a time write %.1f ms off the PC, aim %.1f", offset, SetAimMs(run));
      meant = true;
    } else if (setter && code == 0x52 && mask != 0 && (mask & ~0xE0) == 0) {
      meant = true;
    } else if (tool == CampaignTool::kTempoff) {
      meant = code == 0x50 && mask == 0x04 && S16(r, 6) == kNewTempoff;
    } else if (tool == CampaignTool::kParam) {
      meant = (code == 0x51 && mask == 0x3E && said(0) && S32(r, 4) == kNewHeqA) ||
              (code == 0x52 && mask == 0x1C && said(0) && S16(r, 12) == kNewT2b) ||
              (code == 0x53 && mask == 0x04 && r[1] == 0x01 && said(1)) ||
              (code == 0x53 && mask == 0x04 && r[1] == 0xA5 && said(2));
    }
    if (!meant) return "a write not meant: " + FakeHex(r);
  }
  return "";
}

// The frames after a point, by kind: "end-sync link-stop reset ...".
std::string FrameKinds(size_t from) {
  std::string kinds;
  for (size_t i = from; i < FakeAp().frames.size(); ++i) {
    const FakeBytes& frame = FakeAp().frames[i];
    if (!kinds.empty()) kinds += ' ';
    if (frame[1] == 0x31 && frame.size() > 3 && frame[3] == 0x07)
      kinds += "end-sync";
    else if (frame[1] == 0x09)
      kinds += "link-stop";
    else if (frame[1] == 0x01)
      kinds += "reset";
    else if (frame[1] == 0x07)
      kinds += "link-start";
    else
      kinds +=
          "(" +
          FakeHex(FakeBytes(frame.begin(), frame.begin() + std::min<size_t>(frame.size(), 4))) +
          ")";
  }
  return kinds;
}

// Whether the link started before that many frames went out: its start was
// sent, and the run did not end saying it failed.
bool LinkStartedBefore(size_t frames) {
  if (FakeOs().out.find("could NOT be started") != std::string::npos) return false;
  for (size_t i = 0; i < frames && i < FakeAp().frames.size(); ++i)
    if (FakeAp().frames[i][1] == 0x07) return true;
  return false;
}

// After a stop, nothing new: only the steps of the clean-up of the stage
// reached, in their order, each once (a stop during the clean-up leaves out
// the steps already done; a device that is gone takes none).
std::string NothingAfterStop(const Run& run) {
  if (!Stopped()) return "";
  const std::string after = FrameKinds(run.framesBeforeStop);
  const std::vector<std::string> steps =
      LinkStartedBefore(run.framesBeforeStop)
          ? std::vector<std::string>{"end-sync", "link-stop", "reset"}
          : std::vector<std::string>{"reset"};
  std::istringstream sent(after);
  std::string kind;
  size_t next = 0;
  while (sent >> kind) {
    while (next < steps.size() && steps[next] != kind) ++next;
    if (next == steps.size()) return "after the stop: " + after;
    ++next;
  }
  return "";
}

// Once the link started the run ends with 0x07, the link stop, the reset and
// the close; 0x07 is left out when the device is gone, and the reset and
// close after a tool's final test failed ("Communication error!").
std::string CleanUp(const Run&) {
  if (!LinkStartedBefore(FakeAp().frames.size())) {
    return FakeAp().open ? "the port left open before the link started" : "";
  }
  const bool gone = FakeAp().hungUp;
  const bool finalTestFailed = FakeOs().out.find("Communication error!") != std::string::npos;
  std::string want = gone ? "" : "end-sync link-stop";
  if (!finalTestFailed) want += gone ? "reset" : " reset";
  const std::string all = FrameKinds(0);
  if (gone) {
    // Nothing goes out on a device that hung up: the frames end where it went.
    if (FakeAp().open && !finalTestFailed) return "the port left open after the device went";
    return "";
  }
  if (all.size() < want.size() || all.compare(all.size() - want.size(), want.size(), want) != 0)
    return "the run ends with: ..." + all.substr(all.size() > 60 ? all.size() - 60 : 0) +
           " (want " + want + ")";
  if (FakeAp().open != finalTestFailed)
    return FakeAp().open ? "the port left open" : "the port closed after the final test failed";
  return "";
}

// The rate log: a complete right record or none; a mark for every write
// that reached the watch; the plot whole or absent.
std::string RateLogRight(const Run& run) {
  const CampaignTool tool = run.schedule->tool;
  if (tool == CampaignTool::kDump) return "";
  const RateLog log = ParseRateLog(run.log);
  if (!log.notes.empty()) return "a note on the log: " + log.notes[0];
  int readings = 0;
  std::set<RateRecordKind> marks;
  for (const RateRecord& record : log.records) {
    if (record.kind != RateRecordKind::kReading) {
      marks.insert(record.kind);
      continue;
    }
    ++readings;
    if (run.status != 0) return "a reading logged by a failed run";
    const double offsetMs = record.offsetTenthsMs / 10.0;
    if (std::fabs(offsetMs - kWatchOffsetMs) > run.readToleranceMs + 0.1)
      return Format("a reading of %.1f ms logged, the watch is %.0f ms off", offsetMs,
                    static_cast<double>(kWatchOffsetMs));
  }
  if (readings > 1) return "more than one reading";
  // A disk that refuses every append leaves the log as it was (here: none), marks and all.
  if (run.appendsRefused) return run.log.empty() ? "" : "a log written on a disk that refused it";
  const bool reader = tool == CampaignTool::kGet || tool == CampaignTool::kGetNtp;
  if (reader && run.status == 0 && readings == 0) return "a reading not logged";
  for (const TimedRequest& write : run.requests) {
    const FakeBytes& r = write.request;
    RateRecordKind kind;
    if (r[0] == 0x50 && r[17] == 0x18)
      kind = RateRecordKind::kClockSet;
    else if (r[0] == 0x50 && r[17] == 0x04)
      kind = RateRecordKind::kTemperatureOffsetWritten;
    else if (r[0] == 0x51)
      kind = RateRecordKind::kParametersWritten;
    else
      continue;
    if (!marks.count(kind)) return "no mark for the write " + FakeHex(r);
  }
  if (!run.plot.empty() && run.plot.find("</svg>") == std::string::npos) return "a torn plot";
  return "";
}

// A figure against UTC printed as "= X ms ... (within B ms": X must lie
// within B of the truth.
std::string FigureCovers(const std::string& label, double truth) {
  const std::string& out = FakeOs().out;
  for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
    double figure = 0, bound = 0;
    const size_t within = out.find("(within ", at);
    if (std::sscanf(out.c_str() + at + label.size(), "%lf", &figure) != 1 ||
        within == std::string::npos ||
        std::sscanf(out.c_str() + within, "(within %lf", &bound) != 1)
      continue;
    if (std::fabs(figure - truth) > bound + 0.05)
      return Format("%.1f within %.1f, the truth is %.1f", figure, bound, truth) + " (" + label +
             ")";
  }
  return "";
}

std::string UtcFiguresCover(const Run& run) {
  if (!UsesServer(run)) return "";
  const double shift = run.schedule->serverShiftMs;
  std::string problem = FigureCovers("PC clock = ", -shift);
  if (problem.empty()) {
    // The watch against UTC: its offset when the figure was taken (ORV2GET
    // reads a watch that was never set; ORV2SET's last figure is its final one).
    const double watch = static_cast<double>(FakeWatchClock().offsetMs);
    problem = FigureCovers("watch minus UTC = ", watch - shift + 0.0);
    if (!problem.empty() && run.readToleranceMs > 1) problem += " (an asymmetric watch path)";
  }
  const RateLog log = ParseRateLog(run.log);
  for (const RateRecord& record : log.records) {
    if (!record.hasTrueTime) continue;
    if (std::fabs(record.pcOffsetTenthsMs / 10.0 + shift) > record.pcBoundTenthsMs / 10.0 + 0.1)
      return Format("logged PC minus UTC %.1f within %.1f, the truth is %.1f",
                    record.pcOffsetTenthsMs / 10.0, record.pcBoundTenthsMs / 10.0, -shift);
  }
  return problem;
}

struct Invariant {
  const char* name;
  std::function<std::string(const Run&)> check;
};

const Invariant kInvariants[] = {
    {"ends within its tool's bound of virtual time", WithinBound},
    {"ends with a status its --help documents", DocumentedStatus},
    {"status 0 only with a right result", RightResult},
    {"writes only what the tool means", OnlyMeantWrites},
    {"nothing after a stop but the clean-up", NothingAfterStop},
    {"the link's clean-up", CleanUp},
    {"the rate log: a right record or none, a mark per write", RateLogRight},
    {"no figure against UTC that misses the truth", UtcFiguresCover},
};
constexpr int kInvariantCount = sizeof kInvariants / sizeof kInvariants[0];

void ResetWorld() {
  ClearStopRequest();
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  FakeRegistryReset();
  FakeProfileReset();
  FakeUdpReset();
  NtpSessionReset();
  SetFramePauseTask(nullptr);
  OutputRedirected = false;
  ClearTimeSamples();
  FakePorts().ports = {{5, kFakeAccessPointDescription}};
  FakeOs().readAdvance = 1000;  // the clock moves 0.1 ms a reading: spins progress
  FakeWatchClockReset();
  FakeLogFilesReset();
  FakeWatchClockState& watch = FakeWatchClock();
  watch.offsetMs = kWatchOffsetMs;
  watch.extended = true;
  for (FakeBytes& block : watch.blocks) block.assign(19, 0);
  watch.blocks[0] = FakeWatchPacket({{6, 0xF4}, {7, 0xFF}});  // temperature offset -12
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), "[heq_info]\nheq_a=1000\nT2_b=-300\n");
}

}  // namespace

CampaignResult RunCampaign(CampaignTool tool, uint64_t seed) {
  const CampaignSchedule schedule = MakeCampaignSchedule(tool, seed);
  const ToolRow& row = kToolRows[static_cast<int>(tool)];
  ResetWorld();
  CampaignResult result;
  PlaySchedule(schedule, &result.faultsPlayed);

  Run run{&schedule, &row, 0, 0, 0, {}, "", "", 1.0, !FakeLogFiles().appendFails.empty()};
  const FakeWatchClockState& watch = FakeWatchClock();
  run.readToleranceMs = 1.0 + std::fabs(watch.readDelayMs - watch.replyDelayMs / 2.0);
  auto requests = std::make_shared<std::vector<TimedRequest>>();
  auto inner = FakeAp().watch;
  FakeAp().watch = [inner, requests](const FakeBytes& request) {
    requests->push_back({request, FakeOs().now});
    return inner(request);
  };
  FakeOs().onSignal = [&run] { run.framesBeforeStop = FakeAp().frames.size(); };
  TempFolder folder;
  const std::string logPath = folder.File("watch.csv");
  const uint64_t start = FakeOs().now;

  run.status = row.run(schedule, logPath);

  run.elapsedMs = (FakeOs().now - start) / kFileTimeUnitsPerMs;
  run.requests = *requests;
  run.log = ReadWholeFile(logPath);
  run.plot = ReadWholeFile(logPath + ".svg");
  result.status = run.status;
  result.elapsedMs = run.elapsedMs;
  if (Stopped()) result.stopAfterFrame = static_cast<int>(run.framesBeforeStop);
  for (int i = 0; i < kInvariantCount; ++i) {
    const std::string problem = kInvariants[i].check(run);
    if (problem.empty()) continue;
    result.violated.push_back(i);
    result.details.push_back(problem);
  }
  FakeOs().onSignal = nullptr;
  FakeLogFilesReset();  // no failure left for the tests that follow
  return result;
}

const char* CampaignToolName(CampaignTool tool) { return kToolRows[static_cast<int>(tool)].name; }

CampaignTool CampaignToolByName(const std::string& name) {
  for (int i = 0; i < kCampaignToolCount; ++i)
    if (name == kToolRows[i].name) return static_cast<CampaignTool>(i);
  return CampaignTool::kCount;
}

int CampaignInvariantCount() { return kInvariantCount; }
const char* CampaignInvariantName(int index) { return kInvariants[index].name; }
