// The watch's rate: segments between marks, the least-squares fit over the
// readings since the last mark, and the line the tool prints.
#include "rate/rate_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rate_test_support.h"

namespace {

// 0.52 s/day is 520 ms a day, 21.67 ms an hour.
double GainMs(double hours, double secondsPerDay) { return secondsPerDay * 1000.0 * hours / 24.0; }

// Each case runs rows through the whole path: they are written as log text, parsed, fitted and
// printed. printed is what FormatRateLine gives for the readings since the last mark, and empty
// means the fit is expected to fail; noRate is then what FormatCurrentRateLine must print instead.
struct FitCase {
  const char* name;
  std::vector<LogRow> rows;
  std::string printed;  // the rate line of the readings since the last mark; empty: none
  // Without a rate: the line a reading prints instead, when one comes.
  std::string noRate = "";
};

TEST(RateFit, SyntheticLogs) {
  // clang-format off
  const FitCase cases[] = {
      {"one segment, a watch gaining 0.52 s/day exactly",
       {Reading(0, 250), Reading(40, 250 + GainMs(40, 0.52)), Reading(100, 250 + GainMs(100, 0.52)),
        Reading(146.4, 250 + GainMs(146.4, 0.52))},
       "rate = +0.52 s/day (+6.0 ppm) +/- 0.00 s/day over 4 readings in 6.1 days"},
      // Worked by hand: days 0, 1, 2 at 0, 600, 1000 ms. Slope 500 ms/day;
      // residuals -33.3, +66.7, -33.3; standard error sqrt(6666.7 / 1 / 2)
      // = 57.7 ms/day.
      {"three readings with scatter", {Reading(0, 0), Reading(24, 600), Reading(48, 1000)},
       "rate = +0.50 s/day (+5.8 ppm) +/- 0.06 s/day over 3 readings in 2.0 days"},
      {"a losing watch", {Reading(0, 100), Reading(12, 100 - GainMs(12, 1.5)), Reading(30, 100 - GainMs(30, 1.5))},
       "rate = -1.50 s/day (-17.4 ppm) +/- 0.00 s/day over 3 readings in 1.3 days"},
      {"two readings: no uncertainty", {Reading(0, -20), Reading(36, -20 + GainMs(36, 0.2))},
       "rate = +0.20 s/day (+2.3 ppm) over 2 readings in 1.5 days (a third reading gives its uncertainty)"},
      {"exactly an hour is enough", {Reading(0, 0), Reading(1, 10)},
       "rate = +0.24 s/day (+2.8 ppm) over 2 readings in 1.0 hours (a third reading gives its uncertainty)"},
      // An hour after the first reading of the stretch, counted to the minute.
      {"too short a span", {Reading(0, 0), Reading(0.5, 2), Reading(0.98, 3)}, "",
       "no rate yet: 3 readings within 59 minutes in the log; a reading from 2026-12-10T09:00:00.000Z on gives one"},
      {"a single reading", {Reading(0, 0)}, "",
       "no rate yet: 1 reading in the log; a reading from 2026-12-10T09:00:00.000Z on gives one"},
      {"two readings at once", {Reading(2, 0), Reading(2, 1)}, "",
       "no rate yet: 2 readings within 1 minute in the log; a reading from 2026-12-10T11:00:00.000Z on gives one"},
      {"no readings", {}, "", "no rate yet: no reading in the log; two readings an hour apart give one"},
      {"a mark ends the segment: nothing since",
       {Reading(0, 0), Reading(24, 500), Reading(48, 1000), ClockSet(49)}, "",
       "no rate yet: no reading since the last mark; two readings an hour apart give one"},
      {"a mark, then one reading", {Reading(0, 0), Reading(48, 1000), ClockSet(49), Reading(50, 3)}, "",
       "no rate yet: 1 reading since the last mark; a reading from 2026-12-12T11:00:00.000Z on gives one"},
      {"several segments: only the last one counts",
       {Reading(0, 0), Reading(48, 2000), ClockSet(49), Reading(50, 0), Reading(74, 300), ParamsWritten(75),
        Reading(76, 5), Reading(88, 5 - GainMs(12, 0.25)), Reading(100, 5 - GainMs(24, 0.25))},
       "rate = -0.25 s/day (-2.9 ppm) +/- 0.00 s/day over 3 readings in 1.0 days"},
      {"a fast watch over a long week, hours apart",
       {Reading(0, -3000), Reading(170, -3000 + GainMs(170, 12.5)), Reading(171, -3000 + GainMs(171, 12.5))},
       "rate = +12.50 s/day (+144.7 ppm) +/- 0.00 s/day over 3 readings in 7.1 days"},
  };
  // clang-format on
  for (const FitCase& c : cases) {
    // Writing the rows as text and parsing them back makes every case go through the parser too.
    // The assertion that no note came back ensures no row was skipped as damaged, since a skipped
    // row would change the reading count the fit sees.
    const RateLog log = ParseRateLog(LogText(c.rows));
    ASSERT_TRUE(log.notes.empty()) << c.name;
    const RateFit fit = FitCurrentRate(log.records);
    EXPECT_EQ(FormatRateLine(fit), c.printed) << c.name;
    // The ok flag must match the printed line: FormatRateLine gives an empty string for each case
    // whose fit fails and a full line for each one that succeeds.
    EXPECT_EQ(fit.ok, !c.printed.empty()) << c.name;
    // FormatCurrentRateLine fits the records itself. For a successful fit it prints the same line
    // as FormatRateLine; otherwise it prints the "no rate yet" line, which says when a later
    // reading would give a rate.
    EXPECT_EQ(FormatCurrentRateLine(log.records), fit.ok ? c.printed : c.noRate) << c.name;
  }
}

// A report gives every stretch that holds a reading, and the last one always,
// each under a heading that says where it begins and ends.
TEST(RateFit, AReportGivesEachStretchItsRate) {
  // In each report case, every stretch shown adds two lines, its heading and then its rate or "no
  // rate yet" line, so lines alternates heading and figures.
  const struct {
    const char* name;
    std::vector<LogRow> rows;
    std::vector<std::string> lines;
  } cases[] = {
      {"one stretch",
       {Reading(0, 0), Reading(24, 500)},
       {"From the log's start:",
        "rate = +0.50 s/day (+5.8 ppm) over 2 readings in 1.0 days (a third reading gives its "
        "uncertainty)"}},
      {"nothing but the header",
       {},
       {"From the log's start:",
        "no rate yet: no reading in the log; two readings an hour apart give one"}},
      // A stretch without readings between two marks is left out; the last is not.
      {"marks",
       {ClockSet(0), Reading(1, 0), Reading(2, 0), ParamsWritten(3), ClockSet(4), Reading(5, 0)},
       {"From the clock-set mark of 2026-12-10T08:00:00.000Z to the params mark of "
        "2026-12-10T11:00:00.000Z:",
        "rate = +0.00 s/day (+0.0 ppm) over 2 readings in 1.0 hours (a third reading gives its "
        "uncertainty)",
        "Since the clock-set mark of 2026-12-10T12:00:00.000Z:",
        "no rate yet: 1 reading since the last mark; a reading from 2026-12-10T14:00:00.000Z on "
        "gives one"}},
      {"a mark last",
       {Reading(0, 0), Reading(0.5, 0), ClockSet(1)},
       {"From the log's start to the clock-set mark of 2026-12-10T09:00:00.000Z:",
        "no rate yet: 2 readings within 30 minutes in the log; a reading from "
        "2026-12-10T09:00:00.000Z on gives one",
        "Since the clock-set mark of 2026-12-10T09:00:00.000Z:",
        "no rate yet: no reading since the last mark; two readings an hour apart give one"}},
  };
  // In the "marks" case, the stretch before the first mark and the one between the params and
  // clock-set marks hold no reading and are left out. The last stretch is kept even when it is
  // empty.
  for (const auto& c : cases) {
    const RateLog log = ParseRateLog(LogText(c.rows));
    EXPECT_EQ(FormatRateReport(log.records), c.lines) << c.name;
  }
}

// Same three readings as the hand-worked case above: days 0, 1, 2 at 0, 600, 1000 ms.
TEST(RateFit, FiguresOfAWorkedExample) {
  const RateLog log = ParseRateLog(LogText({Reading(0, 0), Reading(24, 600), Reading(48, 1000)}));
  const RateFit fit = FitCurrentRate(log.records);
  ASSERT_TRUE(fit.ok);
  EXPECT_TRUE(fit.hasUncertainty);
  EXPECT_EQ(fit.readings, 3);
  // 48 hours between the first and the last reading is 2.0 days.
  EXPECT_DOUBLE_EQ(fit.spanDays, 2.0);
  EXPECT_NEAR(fit.secondsPerDay, 0.5, 1e-12);
  // ppm is seconds per day over the 86400 seconds of a day: 0.5 / 86400 * 1e6 = 5.787, printed as
  // +5.8.
  EXPECT_NEAR(fit.ppm, 0.5 / 86400 * 1e6, 1e-9);
  // The squared residuals sum to 1111.1 + 4444.4 + 1111.1 = 20000/3. Divided by n - 2 = 1 and by
  // the spread of the days about their mean (1 + 0 + 1 = 2), the square root gives 57.7 ms/day,
  // which is 0.0577 s/day.
  EXPECT_NEAR(fit.uncertaintySecondsPerDay, std::sqrt(20000.0 / 3.0 / 2.0) / 1000.0, 1e-12);
  // The intercept at the first reading is the mean offset minus slope times mean day: 533.3 - 500
  // * 1 = 33.3 ms.
  EXPECT_NEAR(fit.offsetMsAtFirstTime, 100.0 / 3.0, 1e-9);
  // Two days after the first reading the fitted line stands at 33.3 + 2 * 500 ms.
  EXPECT_NEAR(FittedOffsetMs(fit, HoursAfterStart(48)), 100.0 / 3.0 + 1000.0, 1e-6);
  EXPECT_EQ(fit.firstTime, HoursAfterStart(0));
  EXPECT_EQ(fit.lastTime, HoursAfterStart(48));
}

// Half an hour is under the hour a rate needs, so ok is false, yet readings and spanDays are still
// filled in for the "no rate yet" line.
TEST(RateFit, TooShortStillReportsTheCountAndSpan) {
  const RateLog log = ParseRateLog(LogText({Reading(0, 0), Reading(0.5, 1)}));
  const RateFit fit = FitCurrentRate(log.records);
  EXPECT_FALSE(fit.ok);
  EXPECT_FALSE(fit.hasUncertainty);
  EXPECT_EQ(fit.readings, 2);
  EXPECT_DOUBLE_EQ(fit.spanDays, 0.5 / 24);
  // A span under a day is printed in hours.
  EXPECT_EQ(FormatRateSpan(fit), "0.5 hours");
}

// The cut line holds only five fields, so its 99999 must never reach the fit. The result is
// exactly the three-reading worked example, with one note for each damaged line.
TEST(RateFit, DamagedLinesDoNotChangeTheRate) {
  std::string text = LogText({Reading(0, 0), Reading(24, 600)});
  text += "2026-12-11T08:00:00.000Z,reading,99999,0.4,4.1\n";  // cut short
  // The explicit length of 11 is needed because the literal starts with a NUL byte, and without it
  // the string would be empty.
  text += std::string("\x00\xff garbage\n", 11);
  text += FormatRateRecord(RecordOf(Reading(48, 1000)));
  const RateLog log = ParseRateLog(text);
  EXPECT_EQ(log.notes.size(), 2u);
  EXPECT_EQ(FormatRateLine(FitCurrentRate(log.records)),
            "rate = +0.50 s/day (+5.8 ppm) +/- 0.06 s/day over 3 readings in 2.0 days");
}

TEST(RateFit, AReadingDatedBeforeTheOneBeforeItIsLeftOut) {
  // A PC clock stepped back to 1970 for the fourth reading.
  const RateRecord stepped = MakeRateReading(Utc(1970, 1, 1), 12000000, 0.4, 41000, 18, "standard");
  std::string text = LogText({Reading(0, 0), Reading(24, 600), Reading(48, 1000)});
  text += FormatRateRecord(stepped);
  text += FormatRateRecord(RecordOf(Reading(72, 1500)));
  const RateLog log = ParseRateLog(text);
  EXPECT_EQ(log.notes,
            std::vector<std::string>{
                "line 5: reading dated 1970-01-01T00:00:00.000Z, before the reading of line 4 "
                "(2026-12-12T08:00:00.000Z); left out of the fit"});
  // The four kept readings are 0, 600, 1000 and 1500 ms on days 0 to 3. The sum of products about
  // the means is 2450 over a spread of 5, so the slope is 490 ms/day, printed as +0.49.
  EXPECT_EQ(FormatRateLine(FitCurrentRate(log.records)),
            "rate = +0.49 s/day (+5.7 ppm) +/- 0.03 s/day over 4 readings in 3.0 days");

  // Compared with the last reading kept, across marks; an equal time is no step back.
  const RateLog marked = ParseRateLog(
      LogText({Reading(24, 0), ClockSet(25), Reading(23, 5), Reading(26, 5), Reading(26, 6)}));
  ASSERT_EQ(marked.records.size(), 4u);
  EXPECT_EQ(marked.notes.size(), 1u);
  EXPECT_EQ(marked.notes[0].substr(0, 7), "line 4:");

  // Readings out of time order: those dated before the first are left out.
  const RateLog unordered =
      ParseRateLog(LogText({Reading(48, 1000), Reading(0, 0), Reading(24, 600)}));
  // The first reading at hour 48 is kept, and the two dated before it are each dropped with a
  // note. A single reading then prints no rate line.
  EXPECT_EQ(unordered.records.size(), 1u);
  EXPECT_EQ(unordered.notes.size(), 2u);
  EXPECT_EQ(FormatRateLine(FitCurrentRate(unordered.records)), "");
}

// The records are indexed 0 clock-set, 1 and 2 readings, 3 params, 4 clock-set and 5 reading. Each
// mark opens a new segment, and readings holds record indexes, not times.
TEST(RateSegments, SplitAtEveryMark) {
  const RateLog log = ParseRateLog(LogText(
      {ClockSet(0), Reading(1, 0), Reading(2, 0), ParamsWritten(3), ClockSet(4), Reading(5, 0)}));
  const std::vector<RateSegment> segments = SplitRateSegments(log.records);
  ASSERT_EQ(segments.size(), 4u);
  // openingMark -1 is the stretch from the log's start. It exists even though the first record is
  // a mark, so it is empty here.
  EXPECT_EQ(segments[0].openingMark, -1);
  EXPECT_TRUE(segments[0].readings.empty());
  EXPECT_EQ(segments[1].openingMark, 0);
  EXPECT_EQ(segments[1].readings, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(segments[2].openingMark, 3);
  EXPECT_TRUE(segments[2].readings.empty());
  EXPECT_EQ(segments[3].openingMark, 4);
  EXPECT_EQ(segments[3].readings, (std::vector<int32_t>{5}));

  // Even an empty record list gives one segment, so there is always a last segment to fit.
  EXPECT_EQ(SplitRateSegments({}).size(), 1u);
}

// Before the mark: 0, 1000, 2000 ms over two days is 1.0 s/day, or 11.6 ppm. After it: -100 ms
// over 24 hours is -0.1 s/day. That second fit has only two readings, so its figures carry no +/-
// part.
TEST(RateSegments, EachSegmentHasItsOwnFit) {
  const RateLog log = ParseRateLog(LogText({Reading(0, 0), Reading(24, 1000), Reading(48, 2000),
                                            ClockSet(50), Reading(51, 0), Reading(75, -100)}));
  const std::vector<RateSegment> segments = SplitRateSegments(log.records);
  ASSERT_EQ(segments.size(), 2u);
  const RateFit before = FitRate(log.records, segments[0].readings);
  const RateFit after = FitRate(log.records, segments[1].readings);
  EXPECT_NEAR(before.secondsPerDay, 1.0, 1e-9);
  EXPECT_NEAR(after.secondsPerDay, -0.1, 1e-9);
  EXPECT_EQ(FormatRateFigures(before), "+1.00 s/day (+11.6 ppm) +/- 0.00 s/day");
  EXPECT_EQ(FormatRateFigures(after), "-0.10 s/day (-1.2 ppm)");
}

// Two readings this many hours apart, with the figure FormatRateSpan prints for them.
struct SpanCase {
  double hours;
  const char* text;
};

// Below 24 hours the span is in hours, otherwise in days. 5.25 rounds to 5.3, and 24 * 400 hours
// prints as 400.0 days.
TEST(RateFit, SpanIsInHoursUnderADayAndInDaysAfter) {
  const SpanCase cases[] = {{1, "1.0 hours"}, {5.25, "5.3 hours"}, {23.9, "23.9 hours"},
                            {24, "1.0 days"}, {146.4, "6.1 days"}, {24 * 400, "400.0 days"}};
  for (const SpanCase& c : cases) {
    const RateLog log = ParseRateLog(LogText({Reading(0, 0), Reading(c.hours, 1)}));
    EXPECT_EQ(FormatRateSpan(FitCurrentRate(log.records)), c.text) << c.hours;
  }
}

}  // namespace
