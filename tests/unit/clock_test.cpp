#include "zones/clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_watch_clock.h"
#include "tools/clock_report.h"

namespace {

constexpr int64_t kUnit = 1;  // 100 ns
constexpr int64_t kMs = kFileTimeUnitsPerMillisecond;

// ---- File-time arithmetic and unit conversions

TEST(FileTimeArithmetic, DiffIsSignedAndAddReturnsThePreviousValue) {
  const uint64_t t = FakeFileTime(2026, 12, 17, 10, 20, 30);
  EXPECT_EQ(FileTimeDiff(t + 5, t), 5);
  EXPECT_EQ(FileTimeDiff(t, t + 123456789), -123456789);
  // Across the 32-bit boundary of the low half.
  EXPECT_EQ(FileTimeDiff(0x100000000ull, 0xFFFFFFFFull), 1);

  uint64_t moved = t;
  EXPECT_EQ(FileTimeAdd(moved, -7), t);
  EXPECT_EQ(moved, t - 7);
  EXPECT_EQ(FileTimeAdd(moved, 0x100000000ll), t - 7);
  EXPECT_EQ(moved, t - 7 + 0x100000000ull);
}

struct RoundingCase {
  int64_t units;
  int64_t expectedMs;
};

class UnitsToNearestMsTest : public ::testing::TestWithParam<RoundingCase> {};
TEST_P(UnitsToNearestMsTest, RoundsHalfWayAwayFromZero) {
  EXPECT_EQ(UnitsToNearestMs(GetParam().units), GetParam().expectedMs) << GetParam().units;
  // A difference and its negation print as negations of each other.
  EXPECT_EQ(UnitsToNearestMs(-GetParam().units), -GetParam().expectedMs) << GetParam().units;
}
INSTANTIATE_TEST_SUITE_P(Units, UnitsToNearestMsTest,
                         ::testing::Values(RoundingCase{0, 0}, RoundingCase{1, 0},
                                           RoundingCase{4999, 0}, RoundingCase{5000, 1},
                                           RoundingCase{5001, 1}, RoundingCase{14999, 1},
                                           RoundingCase{15000, 2}, RoundingCase{25000, 3},
                                           RoundingCase{123456789, 12346},
                                           RoundingCase{18000000000, 1800000}));

TEST(DivideToNearest, RoundsTheQuotientHalfWayAwayFromZero) {
  EXPECT_EQ(DivideToNearest(7, 2), 4);
  EXPECT_EQ(DivideToNearest(-7, 2), -4);
  EXPECT_EQ(DivideToNearest(5, 3), 2);
  EXPECT_EQ(DivideToNearest(-5, 3), -2);
  EXPECT_EQ(DivideToNearest(4, 3), 1);
  EXPECT_EQ(DivideToNearest(-4, 3), -1);
  EXPECT_EQ(DivideToNearest(-6, 3), -2);
  EXPECT_EQ(DivideToNearest(0, 20), 0);
}

struct ConversionCase {
  int64_t input;
  int64_t expected;
};

class SubSecondToUnitsTest : public ::testing::TestWithParam<ConversionCase> {};
TEST_P(SubSecondToUnitsTest, ToTheNearestUnit) {
  EXPECT_EQ(SubSecondToUnits(static_cast<int32_t>(GetParam().input)), GetParam().expected)
      << GetParam().input;
}
// One count is 305.17578125 units: 256 counts are 78125 units exactly.
INSTANTIATE_TEST_SUITE_P(FoldedCounts, SubSecondToUnitsTest,
                         ::testing::Values(ConversionCase{0, 0}, ConversionCase{1, 305},
                                           ConversionCase{2, 610}, ConversionCase{32, 9766},
                                           ConversionCase{33, 10071}, ConversionCase{256, 78125},
                                           ConversionCase{0x2000, 2500000},
                                           ConversionCase{0x4000, 5000000},
                                           ConversionCase{0x7FFF, 9999695}));

class UnitsToSubSecondTest : public ::testing::TestWithParam<ConversionCase> {};
TEST_P(UnitsToSubSecondTest, Truncates) {
  EXPECT_EQ(UnitsToSubSecond(GetParam().input), GetParam().expected) << GetParam().input;
}
// Whole milliseconds give (ms * 32768) / 1000: 0, 32, 16384, 32735.
INSTANTIATE_TEST_SUITE_P(WithinTheSecond, UnitsToSubSecondTest,
                         ::testing::Values(ConversionCase{0, 0}, ConversionCase{305, 0},
                                           ConversionCase{306, 1}, ConversionCase{1 * kMs, 32},
                                           ConversionCase{500 * kMs, 16384},
                                           ConversionCase{999 * kMs, 32735},
                                           ConversionCase{9999999, 32767}));

// ---- Statistics over a filled table

class ClockStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    table_ = TimeSampleTable{};
  }

  // The estimate over the table, printed as the tools print it.
  static ClockStatistics ComputeClockStatistics() {
    estimate_ = EstimateClock(table_);
    return PrintClockEstimate(estimate_);
  }

  static TimeSampleTable table_;
  static ClockEstimate estimate_;

  // Stores a sample whose exchange ran from `send` to `receive` and whose
  // watch showed minute:second and the sub-second count.
  static void Store(uint64_t send, uint64_t receive, int minute, int second, uint16_t subSecond,
                    uint8_t irqErr = 0) {
    TimeSample& sample = table_.records[table_.count++];
    sample = TimeSample{};
    sample.sendTime = send;
    sample.receiveTime = receive;
    sample.minute = static_cast<uint8_t>(minute);
    sample.second = static_cast<uint8_t>(second);
    sample.subSecond = subSecond;
    sample.irq_err = irqErr;
  }

  // Samples 0 and 1, which never enter the figures: a watch far off.
  static void StoreTwoIgnored() {
    const uint64_t t = FakeFileTime(2026, 12, 17, 10, 20, 0);
    Store(t, t, 5, 5, 0);
    Store(t, t, 5, 5, 0);
  }

  // A sample taken in an instant at `pc` (UTC, whole milliseconds) from a
  // watch exactly `diffMs` ahead of the PC's local time. The watch's count
  // lies a little past the millisecond (FakeSubSecondFor rounds up), so the
  // instant moves by as much.
  static void StoreWithDiff(uint64_t pc, int64_t diffMs) {
    OsSystemTime local{};
    OsFileTimeToLocalSystemTime(pc + static_cast<uint64_t>(diffMs * kMs), &local);
    const uint16_t count = FakeSubSecondFor(local.wMilliseconds);
    const uint64_t at =
        pc + static_cast<uint64_t>(SubSecondToUnits(count) - int64_t{local.wMilliseconds} * kMs);
    Store(at, at, local.wMinute, local.wSecond, count);
  }
};

TimeSampleTable ClockStatisticsTest::table_;
ClockEstimate ClockStatisticsTest::estimate_;

TEST_F(ClockStatisticsTest, PrintsOneLinePerSampleAndTheUtcTimeOfTheFirst) {
  StoreTwoIgnored();
  const uint64_t t = FakeFileTime(2026, 12, 17, 10, 20, 32);
  StoreWithDiff(t, 250);
  StoreWithDiff(t + 1000 * kMs, -30);
  const ClockStatistics stats = ComputeClockStatistics();
  EXPECT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, 2);
  EXPECT_EQ(stats.averageMs, 110);
  EXPECT_EQ(FakeOs().out, "diff 02 = 250\ndiff 03 = -30\nUTC time = 2026-12-17 10:20:32\n");
  EXPECT_EQ(FakeOs().err, "");
  EXPECT_EQ(estimate_.samples[2].diffUnits, 250 * kMs);
  EXPECT_EQ(estimate_.samples[3].diffUnits, -30 * kMs);
}

struct DiffCase {
  const char* name;
  int32_t localBiasMinutes;  // Windows sign: UTC+05:30 is -330
  uint64_t send;
  int64_t roundTripUnits;
  int minute, second;
  uint16_t subSecond;
  int64_t expectedMs;
};

class SampleDifferenceTest : public ClockStatisticsTest,
                             public ::testing::WithParamInterface<DiffCase> {};

TEST_P(SampleDifferenceTest, ComparesWithLocalTimeAtTheMidpoint) {
  const DiffCase& c = GetParam();
  FakeOs().localBiasMinutes = c.localBiasMinutes;
  StoreTwoIgnored();
  Store(c.send, c.send + static_cast<uint64_t>(c.roundTripUnits), c.minute, c.second, c.subSecond);
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok) << c.name;
  EXPECT_EQ(stats.averageMs, c.expectedMs) << c.name;
  EXPECT_EQ(FakeOs().out.substr(0, FakeOs().out.find('\n') + 1),
            "diff 02 = " + std::to_string(c.expectedMs) + "\n")
      << c.name;
}

const uint64_t kT = FakeFileTime(2026, 12, 17, 10, 20, 30);
const uint64_t kBeforeEleven = FakeFileTime(2026, 12, 17, 10, 59, 59, 900);
const uint64_t kAfterEleven = FakeFileTime(2026, 12, 17, 11, 0, 0, 100);

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleDifferenceTest,
    ::testing::Values(
        DiffCase{"watch 250 ms ahead", 0, kT, 0, 20, 30, 0x2000, 250},
        DiffCase{"watch 1500 ms behind", 0, kT, 0, 20, 28, 0x4000, -1500},
        // A round trip of 3 units puts the midpoint 1 unit after the send
        // (3 / 2 truncates): from 1 unit before a whole millisecond the
        // midpoint is that millisecond exactly, and a watch 1 ms later gives 1.
        DiffCase{"round trip of 3 units", 0, kT - 1, 3, 20, 30, FakeSubSecondFor(1), 1},
        // The midpoint keeps its part below the millisecond: 1.9 ms after a
        // whole second, a watch at 5 ms is 3.1 ms ahead (3), not 4.
        DiffCase{"midpoint 1.9 ms into the second", 0, kT + 19000, 0, 20, 30, FakeSubSecondFor(5),
                 3},
        DiffCase{"midpoint 1.9 ms in, from a 3.8 ms round trip", 0, kT, 38000, 20, 30,
                 FakeSubSecondFor(5), 3},
        // 998.016 ms (count 32703) against 30 s 1.9 ms: 3.884 ms behind.
        DiffCase{"watch behind a midpoint 1.9 ms in", 0, kT + 19000, 0, 20, 29,
                 FakeSubSecondFor(998), -4},
        // -12 345.6789 ms rounds to the nearest millisecond.
        DiffCase{"-123456789 units", 0, kT + 123456789, 0, 20, 30, 0, -12346},
        // 0.5 ms after the second: 249.5 ms ahead rounds away from zero, and
        // 1500.5 ms behind as well.
        DiffCase{"half-way ahead", 0, kT, 1 * kMs, 20, 30, 0x2000, 250},
        DiffCase{"half-way behind", 0, kT, 1 * kMs, 20, 28, 0x4000, -1501},
        // The watch's count keeps its fraction of a millisecond: 8208 counts
        // are 250.488 ms, 8209 are 250.519 ms.
        DiffCase{"count just below half a millisecond", 0, kT, 0, 20, 30, 0x2010, 250},
        DiffCase{"count just above half a millisecond", 0, kT, 0, 20, 30, 0x2011, 251},
        // The sub-second count is folded below 0x8000.
        DiffCase{"count 0x8000 is 0 ms", 0, kT, 0, 20, 30, 0x8000, 0},
        DiffCase{"count 0x8001 is 0 ms", 0, kT, 0, 20, 30, 0x8001, 0},
        DiffCase{"count 0xC000 is 500 ms", 0, kT, 0, 20, 30, 0xC000, 500},
        // 0x7FFF is 999.97 ms: a watch at that count is 1000 ms ahead.
        DiffCase{"count 0xFFFF is 1000 ms", 0, kT, 0, 20, 30, 0xFFFF, 1000},
        // Hour boundaries fold into -30 min < d <= +30 min.
        DiffCase{"watch past the hour", 0, kBeforeEleven, 0, 0, 0, FakeSubSecondFor(100), 200},
        DiffCase{"watch before the hour", 0, kAfterEleven, 0, 59, 59, FakeSubSecondFor(900), -200},
        DiffCase{"exactly +30 min stays", 0, FakeFileTime(2026, 12, 17, 10, 0, 0), 0, 30, 0, 0,
                 1800000},
        DiffCase{"exactly -30 min becomes +30 min", 0, FakeFileTime(2026, 12, 17, 10, 30, 0), 0, 0,
                 0, 0, 1800000},
        DiffCase{"just over +30 min folds", 0, FakeFileTime(2026, 12, 17, 10, 0, 0), 0, 30, 0,
                 FakeSubSecondFor(1), -1799999},
        // Zones whose offset is not a whole number of hours: UTC 10:20:30 is
        // 15:50:30 in +05:30, 16:05:30 in +05:45 and 06:50:30 in -03:30.
        DiffCase{"+05:30 zone", -330, kT, 0, 50, 30, 0x2000, 250},
        DiffCase{"+05:45 zone", -345, kT, 0, 5, 30, 0x2000, 250},
        DiffCase{"-03:30 zone", 210, kT, 0, 50, 29, FakeSubSecondFor(963), -37},
        DiffCase{"whole-hour zone", -60, kT, 0, 20, 30, 0x2000, 250}));

struct SpreadCase {
  std::vector<int64_t> diffs;
  int64_t average;
  double stdDev;
};

class StatisticsSpreadTest : public ClockStatisticsTest,
                             public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(StatisticsSpreadTest, AverageAndPopulationStandardDeviationOfTheExactDifferences) {
  StoreTwoIgnored();
  uint64_t t = kT;
  for (int64_t d : GetParam().diffs) {
    StoreWithDiff(t, d);
    t += 1000 * kMs;
  }
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, static_cast<int32_t>(GetParam().diffs.size()));
  EXPECT_EQ(stats.averageMs, GetParam().average);
  EXPECT_NEAR(stats.stdDevMs, GetParam().stdDev, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, StatisticsSpreadTest,
    ::testing::Values(SpreadCase{{-3, -4}, -4, 0.5},  // -3.5 rounds away from zero
                      SpreadCase{{1, 2}, 2, 0.5}, SpreadCase{{0, 4}, 2, 2.0},
                      SpreadCase{{1, 1, 2}, 1, std::sqrt(2.0) / 3},  // 1.333
                      SpreadCase{{10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                                  10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
                                 10,
                                 0.0},
                      SpreadCase{{-1500, -1490, -1510}, -1500, std::sqrt(200.0 / 3)}));

TEST_F(ClockStatisticsTest, AverageKeepsTheSubMillisecondPartOfEverySample) {
  // Twenty samples 249.6 ms ahead: each prints as 250, and so does the average,
  // which is 249.6 in 100 ns units; with the differences truncated to 249
  // each the average would have been 249.
  StoreTwoIgnored();
  for (int i = 0; i < 20; ++i) {
    const uint64_t send = kT + static_cast<uint64_t>(i) * 1000 * kMs + 4 * kMs / 10;
    Store(send, send, 20, 30 + i, 0x2000);
  }
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.averageUnits, 2496000);
  EXPECT_EQ(stats.averageMs, 250);
  EXPECT_NEAR(stats.stdDevMs, 0.0, 1e-9);
  EXPECT_EQ(FakeOs().out.substr(0, 28), "diff 02 = 250\ndiff 03 = 250\n");
}

TEST_F(ClockStatisticsTest, AverageIsRoundedOnceFromTheExactSum) {
  // 0.4999 ms and 0.5 ms ahead print as 0 and 1; their mean, 0.49995 ms, is
  // 5000 units to the nearest unit but 0 ms to the nearest ms.
  StoreTwoIgnored();
  Store(kT - 4999, kT - 4999, 20, 30, 0);
  Store(kT + 1000 * kMs - 5000, kT + 1000 * kMs - 5000, 20, 31, 0);
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.averageUnits, 5000);
  EXPECT_EQ(stats.averageMs, 0);
  EXPECT_EQ(FakeOs().out, "diff 02 = 0\ndiff 03 = 1\nUTC time = 2026-12-17 10:20:29\n");
}

TEST_F(ClockStatisticsTest, AverageDelayIsTheMeanRoundTripOfTheSameSamples) {
  StoreTwoIgnored();
  Store(kT, kT + 4 * kMs, 20, 30, 0);
  Store(kT, kT + 6 * kMs + 9999, 20, 30, 0);  // 6.9999 ms
  Store(kT, kT + 100 * kMs, 60, 30, 0);       // left out: does not count
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, 2);
  // 5.49995 ms: 55000 units to the nearest unit, but 5 ms to the nearest ms.
  EXPECT_EQ(stats.averageDelayUnits, 55000);
  EXPECT_EQ(stats.averageDelayMs, 5);
}

class TooFewSamplesTest : public ClockStatisticsTest, public ::testing::WithParamInterface<int> {};

TEST_P(TooFewSamplesTest, FewerThanThreeStoredGiveNoStatistics) {
  for (int i = 0; i < GetParam(); ++i) StoreWithDiff(kT, 250);
  const ClockStatistics stats = ComputeClockStatistics();
  EXPECT_FALSE(stats.ok);
  EXPECT_EQ(stats.used, 0);
  EXPECT_EQ(FakeOs().out, "");
  EXPECT_EQ(FakeOs().err,
            "Too few time samples for statistics (" + std::to_string(GetParam()) + " stored)\n");
}

INSTANTIATE_TEST_SUITE_P(Counts, TooFewSamplesTest, ::testing::Values(0, 1, 2));

TEST_F(ClockStatisticsTest, ThreeStoredSamplesGiveStatisticsOfOne) {
  StoreTwoIgnored();
  StoreWithDiff(kT, -37);
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, 1);
  EXPECT_EQ(stats.averageMs, -37);
  EXPECT_EQ(stats.stdDevMs, 0.0);
  EXPECT_EQ(FakeOs().out, "diff 02 = -37\nUTC time = 2026-12-17 10:20:30\n");
}

TEST_F(ClockStatisticsTest, MinuteOrSecondOfSixtyIsLeftOutWithANote) {
  StoreTwoIgnored();
  Store(kT, kT, 60, 30, 0);  // sample 2: minute 60
  StoreWithDiff(kT + 1000 * kMs, 100);
  Store(kT, kT, 20, 60, 0);    // sample 4: second 60
  Store(kT, kT, 255, 255, 0);  // sample 5
  StoreWithDiff(kT + 3000 * kMs, 300);
  const ClockStatistics stats = ComputeClockStatistics();
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, 2);
  EXPECT_EQ(stats.averageMs, 200);
  EXPECT_DOUBLE_EQ(stats.stdDevMs, 100.0);
  EXPECT_FALSE(estimate_.samples[2].usable);
  EXPECT_TRUE(estimate_.samples[3].usable);
  // No line for the left-out samples; the UTC time is the first usable one's.
  EXPECT_EQ(FakeOs().out, "diff 03 = 100\ndiff 06 = 300\nUTC time = 2026-12-17 10:20:31\n");
  EXPECT_EQ(FakeOs().err,
            "Sample 02 left out: watch time 60:30 is not a valid minute and second\n"
            "Sample 04 left out: watch time 20:60 is not a valid minute and second\n"
            "Sample 05 left out: watch time 255:255 is not a valid minute and second\n");
}

TEST_F(ClockStatisticsTest, EstimateAloneWritesNothing) {
  StoreTwoIgnored();
  Store(kT, kT, 60, 30, 0);
  StoreWithDiff(kT + 1000 * kMs, 100);
  const ClockEstimate estimate = EstimateClock(table_);
  EXPECT_TRUE(estimate.figures.ok);
  EXPECT_FALSE(estimate.samples[2].usable);
  EXPECT_EQ(estimate.samples[2].minute, 60);
  EXPECT_TRUE(estimate.samples[3].usable);
  EXPECT_EQ(estimate.samples[3].diffUnits, 100 * kMs);
  EXPECT_EQ(FakeOs().out, "");
  EXPECT_EQ(FakeOs().err, "");
}

TEST_F(ClockStatisticsTest, NoUsableSampleGivesNoStatistics) {
  StoreTwoIgnored();
  Store(kT, kT, 60, 0, 0);
  const ClockStatistics stats = ComputeClockStatistics();
  EXPECT_FALSE(stats.ok);
  EXPECT_EQ(FakeOs().out, "");
  EXPECT_NE(FakeOs().err.find("No usable time samples for statistics\n"), std::string::npos);
}

TEST_F(ClockStatisticsTest, UtcTimeLineStaysInUtcInAHalfHourZone) {
  FakeOs().localBiasMinutes = -330;
  StoreTwoIgnored();
  StoreWithDiff(kT, 0);
  ASSERT_TRUE(ComputeClockStatistics().ok);
  EXPECT_EQ(FakeOs().out, "diff 02 = 0\nUTC time = 2026-12-17 10:20:30\n");
}

}  // namespace

namespace {

// ---- A pass's samples judged as one series

// A sample per entry, 50 ms apart from 10:20:30 UTC, its watch this many ms
// ahead of the PC; kNoTime stores minute 60 (no time).
constexpr int64_t kNoTime = INT64_MIN;

struct SeriesCase {
  const char* name;
  int32_t localBiasMinutes;  // Windows sign
  std::vector<int64_t> diffsMs;
  std::vector<int32_t> strays;
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

class JudgeSeriesTest : public ClockStatisticsTest,
                        public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(JudgeSeriesTest, StraysAreTheSamplesOffTheLargestGroupsMedian) {
  const SeriesCase& c = GetParam();
  FakeOs().localBiasMinutes = c.localBiasMinutes;
  const uint64_t t = FakeFileTime(2026, 12, 17, 10, 20, 30);
  for (size_t i = 0; i < c.diffsMs.size(); ++i) {
    const uint64_t at = t + i * 50 * kMs;
    if (c.diffsMs[i] == kNoTime) {
      Store(at, at, 60, 0, 0);
    } else {
      StoreWithDiff(at, c.diffsMs[i]);
    }
  }
  const SeriesJudgement judgement = JudgeSeries(table_);
  EXPECT_EQ(std::vector<int32_t>(judgement.strays, judgement.strays + judgement.strayCount),
            c.strays);
  EXPECT_EQ(FakeOs().out + FakeOs().err, "") << "the judge prints nothing";
}

constexpr int64_t kSpread = kSeriesSpreadMs;

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeSeriesTest,
    ::testing::Values(
        SeriesCase{"a clean series", 0, {250, 251, 249, 250, 252, 250}, {}},
        SeriesCase{"jitter up to the bound either way",
                   0,
                   {250, 250, 250 + kSpread, 250, 250 - kSpread, 250},
                   {}},
        SeriesCase{"just past the bound", 0, {250, 250, 250 + kSpread + 1, 250, 250}, {2}},
        // The third sample's reply came 400 ms late: half of it off.
        SeriesCase{"a late reply taken for a sample", 0, {250, 250, 250, 50, 250, 250}, {3}},
        SeriesCase{"the first two samples are judged too", 0, {-850000, 250, 250, 250}, {0}},
        SeriesCase{"a block reply's bytes: no minute", 0, {250, kNoTime, 250, 250}, {1}},
        SeriesCase{"two strays", 0, {250, 900, 250, 250, -400, 250, 250}, {1, 4}},
        // Half an hour off, the series lies either side of the fold.
        SeriesCase{
            "a watch half an hour off", 0, {1800000, -1799995, 1799990, 1800000, 1800010}, {}},
        SeriesCase{"a watch half an hour off in a half-hour zone",
                   -330,
                   {1800000, -1799995, 1799990, 1800000, 7},
                   {4}},
        SeriesCase{"the largest group is the series", 0, {0, 0, 300, 300, 300, 0, 300}, {0, 1, 5}},
        SeriesCase{
            "no time at all: every sample strays", 0, {kNoTime, kNoTime, kNoTime}, {0, 1, 2}},
        SeriesCase{"two samples are not judged", 0, {250, 900}, {}}));

}  // namespace
