// The campaign's one generator: a seeded schedule of faults at random places,
// and how the doubles play it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "fakes/fake_access_point.h"
#include "fakes/fake_log_files.h"
#include "fakes/fake_os.h"
#include "fakes/fake_udp.h"
#include "fakes/fake_watch_clock.h"
#include "fault_campaign.h"

namespace {

// Where a tool's run has its places: about how many frames a run without
// faults writes, and how long it lasts on the virtual clock. Faults fall
// anywhere up to a little past that.
struct RunShape {
  int frames;
  int ms;
};
constexpr RunShape kShapes[kCampaignToolCount] = {
    {180, 6200}, {180, 7400}, {740, 11400}, {740, 11400}, {24, 6600}, {45, 9900}, {410, 8300},
};

bool UsesServer(CampaignTool tool) {
  return tool == CampaignTool::kGetNtp || tool == CampaignTool::kSetNtp;
}

// Draws are taken by hand from the engine's raw output: the standard
// distributions differ between libraries, and a seed must name one run.
class Draw {
 public:
  explicit Draw(uint64_t seed) : engine_(seed) {}
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }

 private:
  std::mt19937_64 engine_;
};

ScheduledFault DrawFault(CampaignTool tool, Draw& draw) {
  const RunShape shape = kShapes[static_cast<int>(tool)];
  const int frame = draw.Below(shape.frames + shape.frames / 10);
  std::vector<FaultKind> kinds = {
      FaultKind::kLateReply,    FaultKind::kShortReply,   FaultKind::kMissingReply,
      FaultKind::kGarbageFirst, FaultKind::kDoubledReply, FaultKind::kWrongStatus,
      FaultKind::kWrongTag,     FaultKind::kHangUp,       FaultKind::kStopAtFrame,
      FaultKind::kStopAtMs,     FaultKind::kWatchSilent,  FaultKind::kWatchIgnoresWrites,
      FaultKind::kWriteAnswer,  FaultKind::kNoSample,     FaultKind::kSlowWatch,
  };
  if (tool == CampaignTool::kParam) kinds.push_back(FaultKind::kStopAtQuestion);
  if (UsesServer(tool)) {
    for (FaultKind kind : {FaultKind::kServerFault, FaultKind::kServerLate,
                           FaultKind::kServerLyingHold, FaultKind::kServerAsymmetric})
      kinds.push_back(kind);
  }
  const FaultKind kind = kinds[static_cast<size_t>(draw.Below(static_cast<int>(kinds.size())))];
  switch (kind) {
    case FaultKind::kLateReply: return {kind, frame, draw.Between(1, 1500)};
    case FaultKind::kShortReply: return {kind, frame, draw.Between(1, 21)};
    case FaultKind::kGarbageFirst: return {kind, frame, draw.Between(1, 6)};
    case FaultKind::kWrongStatus: return {kind, frame, draw.Between(0, 255)};
    case FaultKind::kWrongTag: return {kind, frame, draw.Between(1, 255)};
    case FaultKind::kHangUp: return {kind, frame, draw.Between(0, 21)};
    case FaultKind::kStopAtMs: return {kind, 0, draw.Below(shape.ms)};
    case FaultKind::kStopAtQuestion: return {kind, draw.Below(3), 0};
    case FaultKind::kWriteAnswer: return {kind, 0, draw.Below(3)};
    case FaultKind::kNoSample: return {kind, draw.Below(40), 0};
    case FaultKind::kSlowWatch: return {kind, draw.Between(-2, 2), draw.Between(1, 1200)};
    case FaultKind::kServerFault:
      return {kind, draw.Below(4), draw.Between(1, static_cast<int>(FakeNtpFault::kRefused))};
    case FaultKind::kServerLate: return {kind, draw.Below(4), draw.Between(1, 1500)};
    // A hold the stamps claim beyond the round trip (the client must refuse
    // it) or short of the hold taken (the round trip covers the error).
    case FaultKind::kServerLyingHold:
      return {kind, draw.Below(4), draw.Below(2) ? draw.Between(50, 5000) : -draw.Between(1, 40)};
    case FaultKind::kServerAsymmetric: return {kind, draw.Below(4), draw.Between(0, 300)};
    default: return {kind, frame, 0};
  }
}

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kLateReply: return "late reply";
    case FaultKind::kShortReply: return "short reply";
    case FaultKind::kMissingReply: return "missing reply";
    case FaultKind::kGarbageFirst: return "garbage first";
    case FaultKind::kDoubledReply: return "doubled reply";
    case FaultKind::kWrongStatus: return "wrong status";
    case FaultKind::kWrongTag: return "wrong tag";
    case FaultKind::kHangUp: return "hang-up";
    case FaultKind::kStopAtFrame: return "stop at frame";
    case FaultKind::kStopAtMs: return "stop at ms";
    case FaultKind::kStopAtQuestion: return "stop at question";
    case FaultKind::kWatchSilent: return "watch silent from frame";
    case FaultKind::kWatchIgnoresWrites: return "watch ignores writes";
    case FaultKind::kWriteAnswer: return "write answer";
    case FaultKind::kNoSample: return "no sample";
    case FaultKind::kSlowWatch: return "slow watch";
    case FaultKind::kServerFault: return "server fault";
    case FaultKind::kServerLate: return "server late";
    case FaultKind::kServerLyingHold: return "server lying hold";
    case FaultKind::kServerAsymmetric: return "server asymmetric";
    case FaultKind::kLogDiskFull: return "log disk full";
  }
  return "?";
}

bool IsBlockTag(uint8_t byte) {
  return byte == 90 || byte == 165 || byte == 197 || byte == 92 || byte == 106;
}

// The reply as the faults at this frame make it.
FakeBytes AlterReply(const ScheduledFault& fault, const FakeBytes& frame, FakeBytes reply,
                     int* played) {
  switch (fault.kind) {
    case FaultKind::kShortReply:
      if (static_cast<size_t>(fault.amount) >= reply.size()) return reply;
      reply.resize(static_cast<size_t>(fault.amount));
      break;
    case FaultKind::kMissingReply:
      if (reply.empty()) return reply;
      reply.clear();
      break;
    case FaultKind::kGarbageFirst:
      reply.insert(reply.begin(), static_cast<size_t>(fault.amount), 0x5A);
      break;
    case FaultKind::kDoubledReply: {
      if (reply.empty()) return reply;
      const FakeBytes once = reply;
      reply.insert(reply.end(), once.begin(), once.end());
      break;
    }
    case FaultKind::kWrongStatus:
      if (reply.size() < 2 || reply[1] == fault.amount) return reply;
      reply[1] = static_cast<uint8_t>(fault.amount);
      break;
    case FaultKind::kWrongTag:
      // Only a block's reply carries a tag; a memory line or a time reply
      // has data there, which no tool could tell from the watch's own.
      if (frame[1] != 0x33 || reply.size() < 22 || !IsBlockTag(reply[21])) return reply;
      reply[21] = static_cast<uint8_t>(reply[21] + fault.amount);
      break;
    case FaultKind::kHangUp:
      if (static_cast<size_t>(fault.amount) < reply.size())
        reply.resize(static_cast<size_t>(fault.amount));
      FakeAp().hungUp = true;
      break;
    case FaultKind::kStopAtFrame:
      if (FakeOs().stoppedAt != 0) return reply;
      FakeOsSignal();
      break;
    default: return reply;
  }
  ++*played;
  return reply;
}

void PlayServerFault(const ScheduledFault& fault, int* played) {
  std::vector<FakeNtpReplyPlan>& plans = FakeUdp().plans;
  if (plans.size() < 5) plans.resize(5);  // the last plan answers every later request
  FakeNtpReplyPlan& plan = plans[static_cast<size_t>(fault.at)];
  switch (fault.kind) {
    case FaultKind::kServerFault: plan.fault = static_cast<FakeNtpFault>(fault.amount); break;
    case FaultKind::kServerLate:  // an honest hold: its stamps say so
      plan.holdMs += fault.amount;
      plan.claimedHoldMs += fault.amount;
      break;
    case FaultKind::kServerLyingHold:
      // A claim short of the real hold: the server held the reply that long.
      if (fault.amount < 0) plan.holdMs += -fault.amount;
      plan.claimedHoldMs = fault.amount < 0 ? 0 : fault.amount;
      break;
    default: plan.outboundMs = fault.amount; break;
  }
  ++*played;
}

}  // namespace

const std::vector<std::string>& CampaignParamAnswers(int index) {
  static const std::vector<std::string> kAnswers[kCampaignParamAnswerSets] = {
      {"n"}, {"y", "n"}, {"y", "y", "n"}, {"y", "y", "y"}};
  return kAnswers[index];
}

CampaignSchedule MakeCampaignSchedule(CampaignTool tool, uint64_t seed) {
  Draw draw(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(tool));
  CampaignSchedule schedule{tool, seed, 0, 0, {}};
  if (UsesServer(tool)) schedule.serverShiftMs = draw.Between(-50000, 50000) / 10.0;
  if (tool == CampaignTool::kParam) schedule.paramAnswers = draw.Below(kCampaignParamAnswerSets);
  const int count = draw.Between(1, 4);
  for (int i = 0; i < count; ++i) schedule.faults.push_back(DrawFault(tool, draw));
  // The disk's fault comes from draws of its own, so that it leaves every other draw of
  // the seed as it was; one run in eight of a tool that keeps a log.
  Draw disk(seed * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(tool));
  if (tool != CampaignTool::kDump && disk.Below(8) == 0)
    schedule.faults.push_back({FaultKind::kLogDiskFull, 0, disk.Below(2)});
  return schedule;
}

std::string DescribeSchedule(const CampaignSchedule& schedule) {
  char line[160];
  std::snprintf(line, sizeof line, "%s seed %llu: server shift %+.1f ms, answers set %d\n",
                CampaignToolName(schedule.tool), static_cast<unsigned long long>(schedule.seed),
                schedule.serverShiftMs, schedule.paramAnswers);
  std::string text = line;
  for (const ScheduledFault& fault : schedule.faults) {
    std::snprintf(line, sizeof line, "  %s at %d, amount %d\n", KindName(fault.kind), fault.at,
                  fault.amount);
    text += line;
  }
  return text;
}

void PlaySchedule(const CampaignSchedule& schedule, int* played) {
  *played = 0;
  FakeUdp().shiftMs = schedule.serverShiftMs;
  auto frameFaults = std::make_shared<std::vector<ScheduledFault>>();
  FakeWatchClockState& watch = FakeWatchClock();
  for (const ScheduledFault& fault : schedule.faults) {
    switch (fault.kind) {
      case FaultKind::kStopAtMs:
        FakeOs().stopAt = FakeOs().now + static_cast<uint64_t>(fault.amount) * kFileTimeUnitsPerMs;
        ++*played;
        break;
      case FaultKind::kStopAtQuestion:
        if (static_cast<size_t>(fault.at) < CampaignParamAnswers(schedule.paramAnswers).size()) {
          FakeOs().stopAtStdinRead = fault.at;
          ++*played;
        }
        break;
      case FaultKind::kWatchIgnoresWrites:
        watch.ignoreTime = watch.ignoreTempoff = watch.ignoreHeq = true;
        ++*played;
        break;
      case FaultKind::kWriteAnswer:
        watch.writeAnswer = static_cast<FakeWriteAnswer>(fault.amount);
        ++*played;
        break;
      case FaultKind::kNoSample:
        watch.noSampleAt.insert(fault.at);
        ++*played;
        break;
      case FaultKind::kSlowWatch:
        watch.replyDelayMs = static_cast<uint32_t>(fault.amount);
        // One way takes half the round trip: the watch reads its clock, and a
        // time write takes effect, that long after the request was sent.
        watch.readDelayMs = static_cast<uint32_t>(std::max(0, fault.amount / 2 + fault.at));
        watch.processDelayMs = watch.readDelayMs;
        ++*played;
        break;
      case FaultKind::kLogDiskFull:
        (fault.amount == 0 ? FakeLogFiles().appendFails : FakeLogFiles().replaceFails) =
            "No space left on device";
        ++*played;
        break;
      case FaultKind::kServerFault:
      case FaultKind::kServerLate:
      case FaultKind::kServerLyingHold:
      case FaultKind::kServerAsymmetric: PlayServerFault(fault, played); break;
      default: frameFaults->push_back(fault); break;
    }
  }
  for (const ScheduledFault& fault : schedule.faults) {
    if (fault.kind != FaultKind::kWatchSilent) continue;
    const size_t after = static_cast<size_t>(fault.at);
    watch.swallow = [after](const FakeBytes&) { return FakeAp().frames.size() > after; };
    ++*played;
    break;
  }
  FakeAp().alterReply = [frameFaults, played](const FakeBytes& frame, const FakeBytes& reply) {
    const int index = static_cast<int>(FakeAp().frames.size()) - 1;
    FakeBytes out = reply;
    for (const ScheduledFault& fault : *frameFaults)
      if (fault.at == index && fault.kind != FaultKind::kLateReply)
        out = AlterReply(fault, frame, out, played);
    return out;
  };
  FakeAp().replyDelayMs = [frameFaults, played](const FakeBytes&) -> uint32_t {
    const int index = static_cast<int>(FakeAp().frames.size()) - 1;
    for (const ScheduledFault& fault : *frameFaults) {
      if (fault.at == index && fault.kind == FaultKind::kLateReply) {
        ++*played;
        return static_cast<uint32_t>(fault.amount);
      }
    }
    return 0;
  };
}
