// Runs the fault campaign (fault_campaign.h): a fixed set of seeds per tool,
// every run judged by the table of invariants. A failing run prints its
// schedule and the command that replays it.
//
//   ORV_CAMPAIGN_REPLAY=get:1234   replay one run, with its whole transcript
//   ORV_CAMPAIGN_RUNS=100000       run that many seeds per tool (the benchmark)
//   ORV_CAMPAIGN_FIRST_SEED=1      the first seed of the runs
//   ORV_CAMPAIGN_TOOLS=get,set     only these tools
//   ORV_CAMPAIGN_PRINT=get:1:50    print the schedules of 50 seeds from 1, run nothing
//                                  (the end-to-end soak plays them against the simulator)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fault_campaign.h"

namespace {

// Seeds per tool in the test command: what fits in about two minutes of the
// sanitizer build on two cores (measured in docs/benchmarks.md).
constexpr uint64_t kTestRunsPerTool = 800;

// Runs the campaign found faults in, each run again beside the fixed seeds.
struct FoundRun {
  const char* tool;
  uint64_t seed;
  const char* fault;
};
const FoundRun kFoundRuns[] = {
    {"get", 111, "a stop during a poll's pause sent one more status query"},
    {"get-ntp", 1987, "a stop as a poll read the clock sent one more status query"},
    {"set-ntp", 25, "a watch that kept its clock near the aim got a second set off by its error"},
    {"get", 11, "a status reply 69 ms late put one sample 26 ms off and the reading 1.3 ms"},
    {"get", 806, "a reply 70 ms late put the reading 2 ms off"},
};

uint64_t EnvNumber(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

bool ToolWanted(CampaignTool tool) {
  const char* list = std::getenv("ORV_CAMPAIGN_TOOLS");
  if (!list || !*list) return true;
  const std::string wanted = std::string(",") + list + ",";
  return wanted.find(std::string(",") + CampaignToolName(tool) + ",") != std::string::npos;
}

std::string Violations(const CampaignResult& result) {
  std::string text;
  for (size_t i = 0; i < result.violated.size(); ++i)
    text += std::string("  violated: ") + CampaignInvariantName(result.violated[i]) + ": " +
            result.details[i] + "\n";
  return text;
}

class FaultCampaignTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultCampaignTest, EveryInvariantHoldsForEverySeed) {
  const CampaignTool tool = static_cast<CampaignTool>(GetParam());
  if (!ToolWanted(tool)) GTEST_SKIP();
  const uint64_t first = EnvNumber("ORV_CAMPAIGN_FIRST_SEED", 1);
  const uint64_t runs = EnvNumber("ORV_CAMPAIGN_RUNS", kTestRunsPerTool);
  std::vector<uint64_t> perInvariant(static_cast<size_t>(CampaignInvariantCount()), 0);
  uint64_t faults = 0, failed = 0;
  for (uint64_t seed = first; seed < first + runs; ++seed) {
    const CampaignResult result = RunCampaign(tool, seed);
    faults += static_cast<uint64_t>(result.faultsPlayed);
    for (int index : result.violated) ++perInvariant[static_cast<size_t>(index)];
    if (result.violated.empty()) continue;
    // Only the first few runs in full: a broken invariant breaks many.
    if (++failed <= 5) {
      ADD_FAILURE() << DescribeSchedule(MakeCampaignSchedule(tool, seed)) << "  status "
                    << result.status << "\n"
                    << Violations(result)
                    << "  replay: ORV_CAMPAIGN_REPLAY=" << CampaignToolName(tool) << ":" << seed
                    << " orv_unit_tests --gtest_filter='*FaultCampaign*'";
    }
  }
  std::printf("campaign %s: %llu runs, %llu faults played, %llu failing runs\n",
              CampaignToolName(tool), static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(faults), static_cast<unsigned long long>(failed));
  for (size_t i = 0; i < perInvariant.size(); ++i)
    std::printf("  %llu  %s\n", static_cast<unsigned long long>(perInvariant[i]),
                CampaignInvariantName(static_cast<int>(i)));
}

INSTANTIATE_TEST_SUITE_P(EveryTool, FaultCampaignTest, ::testing::Range(0, kCampaignToolCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name =
                               CampaignToolName(static_cast<CampaignTool>(info.param));
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(FaultCampaignFound, EveryRunThatFoundAFaultHolds) {
  for (const FoundRun& found : kFoundRuns) {
    const CampaignTool tool = CampaignToolByName(found.tool);
    ASSERT_NE(tool, CampaignTool::kCount) << found.tool;
    const CampaignResult result = RunCampaign(tool, found.seed);
    EXPECT_TRUE(result.violated.empty())
        << found.tool << ":" << found.seed << " (" << found.fault << ")\n"
        << Violations(result);
  }
}

// The runs an environment variable names, "tool:first[:count]" (one run without a count).
bool ParseNamedRuns(const std::string& text, CampaignTool* tool, uint64_t* first, uint64_t* count,
                    std::string& why) {
  const size_t colon = text.find(':');
  *tool = CampaignToolByName(text.substr(0, colon));
  if (colon == std::string::npos || *tool == CampaignTool::kCount) {
    why = "no tool " + text.substr(0, colon);
    return false;
  }
  char* end = nullptr;
  *first = std::strtoull(text.c_str() + colon + 1, &end, 10);
  *count = *end == ':' ? std::strtoull(end + 1, nullptr, 10) : 1;
  return true;
}

// One run again, with its schedule, its transcript and its serial calls.
TEST(FaultCampaignReplay, TheRunTheEnvironmentNames) {
  const char* replay = std::getenv("ORV_CAMPAIGN_REPLAY");
  if (!replay || !*replay) GTEST_SKIP() << "ORV_CAMPAIGN_REPLAY=tool:seed names a run";
  CampaignTool tool;
  uint64_t seed = 0, count = 0;
  std::string why;
  ASSERT_TRUE(ParseNamedRuns(replay, &tool, &seed, &count, why))
      << why << " (ORV_CAMPAIGN_REPLAY=tool:seed)";
  const CampaignResult result = RunCampaign(tool, seed);
  std::printf("%s", DescribeSchedule(MakeCampaignSchedule(tool, seed)).c_str());
  std::printf("---- standard output\n%s\n---- standard error\n%s\n---- serial calls\n",
              FakeOs().out.c_str(), FakeOs().err.c_str());
  int frames = 0;
  for (const std::string& event : FakeAp().events) {
    if (event.rfind("write ", 0) == 0 && frames++ == result.stopAfterFrame)
      std::printf("(the stop request)\n");
    std::printf("%s\n", event.c_str());
  }
  std::printf("---- status %d, %d faults played, %llu ms of virtual time\n", result.status,
              result.faultsPlayed, static_cast<unsigned long long>(result.elapsedMs));
  EXPECT_TRUE(result.violated.empty()) << Violations(result);
}

// The schedules of a range of seeds, as DescribeSchedule writes them.
TEST(FaultCampaignSchedules, PrintTheOnesTheEnvironmentNames) {
  const char* print = std::getenv("ORV_CAMPAIGN_PRINT");
  if (!print || !*print) GTEST_SKIP() << "ORV_CAMPAIGN_PRINT=tool:first:count names them";
  CampaignTool tool;
  uint64_t first = 0, count = 0;
  std::string why;
  ASSERT_TRUE(ParseNamedRuns(print, &tool, &first, &count, why))
      << why << " (ORV_CAMPAIGN_PRINT=tool:first:count)";
  for (uint64_t seed = first; seed < first + count; ++seed)
    std::printf("%s", DescribeSchedule(MakeCampaignSchedule(tool, seed)).c_str());
}

}  // namespace
