// A fault campaign: seeded random schedules of several faults, played by the
// unit tests' doubles at random places of a run of one tool, each run judged
// by one table of invariants against the doubles' truth (the watch's clock
// and blocks, the frames and requests that went out, the time server's
// clock), never against what the tool says of itself.
//
// A schedule is a pure function of its tool and seed, so a seed names a run:
// RunCampaign(tool, seed) replays it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CampaignTool { kGet, kGetNtp, kSet, kSetNtp, kTempoff, kParam, kDump, kCount };
constexpr int kCampaignToolCount = static_cast<int>(CampaignTool::kCount);

enum class FaultKind {
  // The access point's reply to the frame numbered `at` (from 0 in the run):
  kLateReply,     // arrives `amount` ms late
  kShortReply,    // only its first `amount` bytes come
  kMissingReply,  // never comes
  kGarbageFirst,  // `amount` stray bytes come before it
  kDoubledReply,  // comes twice
  kWrongStatus,   // carries status `amount` instead of its own
  kWrongTag,      // a watch packet whose tag byte is off by `amount`
  kHangUp,        // `amount` bytes of it come, then the device is gone
  kStopAtFrame,   // the user's stop request as the frame goes out
  // Not tied to a frame:
  kStopAtMs,            // the user's stop request `amount` ms of virtual time into the run
  kStopAtQuestion,      // the stop while the tool waits for answer number `at`
  kWatchSilent,         // the watch answers nothing once frame `at` went out
  kWatchIgnoresWrites,  // the watch answers writes but keeps its clock and blocks
  kWriteAnswer,  // how the watch answers writes: `amount` 0 nothing, 1 acknowledgement, 2 block
  kNoSample,     // time request number `at` answered "no sample"
  kSlowWatch,    // the watch answers `amount` ms after a request; it reads its clock
                 // half-way, give or take `at` ms (an asymmetric path)
  // The time server (ntp= runs), request number `at` (from 0):
  kServerFault,       // answered with fake NTP fault number `amount` (FakeNtpFault)
  kServerLate,        // held `amount` ms before the reply is sent
  kServerLyingHold,   // its stamps claim a hold of `amount` ms it did not take
  kServerAsymmetric,  // outbound `amount` ms, return 1 ms
  // The rate log's disk (not ORV2DUMP, which keeps no log): `amount` 0 refuses every
  // append, 1 every replacement of the plot (a full disk).
  kLogDiskFull,
};

struct ScheduledFault {
  FaultKind kind;
  int at;
  int amount;
};

struct CampaignSchedule {
  CampaignTool tool;
  uint64_t seed;
  double serverShiftMs;  // the time server's clock minus the PC's (ntp= runs)
  int paramAnswers;      // ORV2PARAM: index of its scripted answers
  std::vector<ScheduledFault> faults;
};

// The schedule a seed names for a tool.
CampaignSchedule MakeCampaignSchedule(CampaignTool tool, uint64_t seed);
// One line per fault, for a failing run's report.
std::string DescribeSchedule(const CampaignSchedule& schedule);
// Installs the schedule into the doubles (after they were reset for a run);
// `played` counts the faults that took effect.
void PlaySchedule(const CampaignSchedule& schedule, int* played);

// The answers ORV2PARAM reads in a schedule, by its paramAnswers.
const std::vector<std::string>& CampaignParamAnswers(int index);
constexpr int kCampaignParamAnswerSets = 4;

struct CampaignResult {
  int status = 0;
  int faultsPlayed = 0;
  uint64_t elapsedMs = 0;            // virtual time the run took
  int stopAfterFrame = -1;           // frames written when the stop came (-1: none)
  std::vector<int> violated;         // indices into the invariant table
  std::vector<std::string> details;  // one per violation: what the truth was
};

// Runs the tool under the schedule the seed names and checks every invariant.
CampaignResult RunCampaign(CampaignTool tool, uint64_t seed);

const char* CampaignToolName(CampaignTool tool);
// The tool with that name ("get", "get-ntp", ...); kCount when none.
CampaignTool CampaignToolByName(const std::string& name);
int CampaignInvariantCount();
const char* CampaignInvariantName(int index);
