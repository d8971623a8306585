// Readings that know more about the PC's clock: a time server's figure and
// the system clock's own state in six fields at the end of the record; the
// fit and the plot against UTC where a stretch has it; older logs unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rate/rate_fit.h"
#include "rate/rate_log.h"
#include "rate/rate_plot.h"
#include "rate_test_support.h"

namespace {

RateRecord ReadingAt(double hours, double watchMinusPcMs) {
  return RecordOf(Reading(hours, watchMinusPcMs));
}

// A reading whose PC was `pcMinusServerMs` off the server.
RateRecord TrueReadingAt(double hours, double watchMinusPcMs, double pcMinusServerMs) {
  RateRecord reading = ReadingAt(hours, watchMinusPcMs);
  SetRateTrueTime(reading, pcMinusServerMs, 3.25, "pool.ntp.org");
  return reading;
}

TEST(RateTrueTime, ExtraFieldsAreWrittenOnlyWhenThereIsSomethingToSay) {
  const RateRecord plain = ReadingAt(0, 512.3);
  EXPECT_EQ(FormatRateRecord(plain),
            "2026-12-10T08:00:00.000Z,reading,512.3,0.4,4.1,18,standard,\n");

  const struct {
    const char* name;
    RateRecord record;
    const char* line;
  } cases[] = {
      {"server", TrueReadingAt(0, 512.3, -20.04),
       "2026-12-10T08:00:00.000Z,reading,512.3,0.4,4.1,18,standard,,-20.0,3.3,pool.ntp.org,,,\n"},
      {"server and synchronised clock",
       [] {
         RateRecord r = TrueReadingAt(0, 512.3, 7.0);
         SetRateClockState(r, RateClockState::kSynchronised, 0.012, 1.5);
         return r;
       }(),
       "2026-12-10T08:00:00.000Z,reading,512.3,0.4,4.1,18,standard,,7.0,3.3,pool.ntp.org,"
       "synchronised,0.0,1.5\n"},
      {"unsynchronised clock only",
       [] {
         RateRecord r = ReadingAt(0, 512.3);
         SetRateClockState(r, RateClockState::kUnsynchronised, 500, 16000);
         return r;
       }(),
       "2026-12-10T08:00:00.000Z,reading,512.3,0.4,4.1,18,standard,,,,,unsynchronised,500.0,"
       "16000.0\n"},
      {"a server name that needs quotes",
       [] {
         RateRecord r = ReadingAt(0, 1);
         SetRateTrueTime(r, 0.5, 1, "a,\"b\"");
         return r;
       }(),
       "2026-12-10T08:00:00.000Z,reading,1.0,0.4,4.1,18,standard,,0.5,1.0,\"a,\"\"b\"\"\",,,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = FormatRateRecord(c.record);
    EXPECT_EQ(line, c.line);
    // Every line written reads back as the record it came from.
    const RateLog log = ParseRateLog(std::string(kRateLogHeader) + "\n" + line);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.notes.empty());
    const RateRecord& back = log.records[0];
    EXPECT_EQ(back.hasTrueTime, c.record.hasTrueTime);
    EXPECT_EQ(back.pcOffsetTenthsMs, c.record.pcOffsetTenthsMs);
    EXPECT_EQ(back.pcBoundTenthsMs, c.record.pcBoundTenthsMs);
    EXPECT_EQ(back.timeServer, c.record.timeServer);
    EXPECT_EQ(back.clockState, c.record.clockState);
    EXPECT_EQ(back.clockErrorTenthsMs, c.record.clockErrorTenthsMs);
    EXPECT_EQ(back.clockMaxErrorTenthsMs, c.record.clockMaxErrorTenthsMs);
  }
}

TEST(RateTrueTime, WatchMinusUtcIsTheOffsetPlusThePcsOffset) {
  // The watch 512.3 ms ahead of a PC that is 20 ms behind the server: 492.3
  // ms ahead of UTC.
  EXPECT_EQ(WatchMinusUtcTenthsMs(TrueReadingAt(0, 512.3, -20.0)), 4923);
}

TEST(RateTrueTime, DamagedExtraFieldsSkipTheLine) {
  const std::string start = "2026-12-10T08:00:00.000Z,reading,512.3,0.4,4.1,18,standard,";
  const char* const tails[] = {
      ",x,1.0,s,,,",             // offset not a number
      ",1.0,,s,,,",              // offset without its bound
      ",,1.0,s,,,",              // bound without the offset
      ",1.0,-1.0,s,,,",          // a negative bound
      ",,,,maybe,,",             // an unknown clock state
      ",,,,synchronised,-1,2",   // a negative error
      ",,,,synchronised,1,2,3",  // one field too many
  };
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    const RateLog log = ParseRateLog(std::string(kRateLogHeader) + "\n" + start + tail + "\n");
    EXPECT_TRUE(log.records.empty());
    ASSERT_EQ(log.notes.size(), 1u);
    EXPECT_EQ(log.notes[0].rfind("line 2: ", 0), 0u) << log.notes[0];
  }
}

TEST(RateTrueTime, OlderLogsAndNewerReadingsJoin) {
  // An older log (eight fields a line) with a newer reading appended.
  std::string text = LogText({Reading(0, 100), Reading(24, 101)});
  text += FormatRateRecord(TrueReadingAt(48, 102, -5));
  const RateLog log = ParseRateLog(text);
  EXPECT_TRUE(log.notes.empty());
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_FALSE(log.records[0].hasTrueTime);
  EXPECT_TRUE(log.records[2].hasTrueTime);
}

TEST(RateTrueTime, TheFitUsesUtcOnlyWhenEveryReadingOfTheStretchHasIt) {
  // The watch gains 1 s/day against UTC; the PC drifts 0.5 s/day behind
  // the server, so against the PC the watch seems to gain 1.5 s/day.
  auto against = [](double hours) {
    const double utcMs = 1000.0 * hours / 24;
    const double pcMinusServerMs = -500.0 * hours / 24;
    return TrueReadingAt(hours, utcMs - pcMinusServerMs, pcMinusServerMs);
  };
  std::vector<RateRecord> all = {against(0), against(24), against(48)};
  const RateFit utc = FitCurrentRate(all);
  ASSERT_TRUE(utc.ok);
  EXPECT_TRUE(utc.againstUtc);
  EXPECT_NEAR(utc.secondsPerDay, 1.0, 1e-3);
  EXPECT_NE(FormatRateLine(utc).find(" in 2.0 days against UTC"), std::string::npos)
      << FormatRateLine(utc);

  // One reading without the server's figure: the whole stretch against the PC.
  std::vector<RateRecord> mixed = all;
  mixed[1] = ReadingAt(24, all[1].offsetTenthsMs / 10.0);
  const RateFit pc = FitCurrentRate(mixed);
  ASSERT_TRUE(pc.ok);
  EXPECT_FALSE(pc.againstUtc);
  EXPECT_NEAR(pc.secondsPerDay, 1.5, 1e-3);
  EXPECT_EQ(FormatRateLine(pc).find("UTC"), std::string::npos);
}

TEST(RateTrueTime, ThePlotMarksTheReadingsAgainstUtc) {
  std::string utcLog = std::string(kRateLogHeader) + "\n";
  for (double hours : {0.0, 24.0, 48.0}) utcLog += FormatRateRecord(TrueReadingAt(hours, 10, -5));
  const std::string utcPlot = RenderRatePlot(ParseRateLog(utcLog), "watch.csv");
  EXPECT_EQ(XmlProblem(utcPlot), "");
  EXPECT_EQ(CountOf(utcPlot, "width=\"8\" height=\"8\""), 3);
  EXPECT_EQ(CountOf(utcPlot, "<circle "), 0);
  EXPECT_NE(utcPlot.find("against UTC (squares)"), std::string::npos);

  const std::string pcPlot = RenderRatePlot(
      ParseRateLog(LogText({Reading(0, 10), Reading(24, 11), Reading(48, 12)})), "watch.csv");
  EXPECT_EQ(CountOf(pcPlot, "width=\"8\" height=\"8\""), 0);
  EXPECT_EQ(CountOf(pcPlot, "<circle "), 3);
  EXPECT_EQ(pcPlot.find("against UTC"), std::string::npos);
}

}  // namespace
