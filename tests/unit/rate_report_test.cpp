// ORV2GET --report: the rate whenever asked, from the log alone. Each case
// checks the status, both streams, and that no port was looked for.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_log_files.h"
#include "rate_test_support.h"
#include "setter_test_support.h"
#include "sync/exit_status.h"
#include "temp_folder.h"

namespace {

// Four cases run RunRateReport with only --report and log= given: a log split by a clock-set mark,
// a log whose plot cannot be written, no log named, and a log that does not exist. The last two
// print the same refusal on both streams.
TEST(RateReport, PrintsEachStretchAndRedrawsThePlotOpeningNoPort) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  const std::string kept = folder.File("kept.csv");
  // Readings at 0 and 24 h, 1500 ms apart, give the first stretch's +1.50 s/day (1.5 s / 86400 s ≈
  // 17.4 ppm). Synthetic logs start at 08:00 on the 10th, so the clock-set at 25 h prints as 09:00
  // on the 11th, and the reading at 26 h is left alone in the second stretch.
  WriteWholeFile(log, LogText({Reading(0, 0), Reading(24, 1500), ClockSet(25), Reading(26, 3)}));
  // The same two readings with no mark, so this log's report has a single stretch headed "From the
  // log's start".
  WriteWholeFile(kept, LogText({Reading(0, 0), Reading(24, 1500)}));
  // A plot with known text sits beside the kept log, so the end of the test can show that a failed
  // write left it as it was.
  WriteWholeFile(kept + ".svg", "the old plot");
  const std::string lines =
      "From the log's start to the clock-set mark of 2026-12-11T09:00:00.000Z:\n"
      "rate = +1.50 s/day (+17.4 ppm) over 2 readings in 1.0 days (a third reading gives its "
      "uncertainty)\n"
      "Since the clock-set mark of 2026-12-11T09:00:00.000Z:\n"
      "no rate yet: 1 reading since the last mark; a reading from 2026-12-11T11:00:00.000Z on "
      "gives one\n";
  const struct {
    const char* name;
    std::string log;
    const char* plotFails;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"a log", log, "", kReportDone, lines,
       "Drew the plot " + log + ".svg from " + log + " (3 readings, 1 mark).\n"},
      {"the plot cannot be written", kept, "Permission denied", kReportPlotNotWritten,
       "From the log's start:\n"
       "rate = +1.50 s/day (+17.4 ppm) over 2 readings in 1.0 days (a third reading gives its "
       "uncertainty)\n"
       "The plot was not redrawn: cannot write the plot " +
           kept + ".svg: Permission denied.\n",
       "The plot was not redrawn: cannot write the plot " + kept + ".svg: Permission denied.\n"},
      {"no log=", "", "", kReportRefused,
       "--report reads the watch's rate log: name it with log=FILE.\n",
       "--report reads the watch's rate log: name it with log=FILE.\n"},
      {"no such log", folder.File("none.csv"), "", kReportRefused,
       "The rate log was not read: there is no rate log in " + folder.File("none.csv") +
           " yet (no such file, or an empty one).\n",
       "The rate log was not read: there is no rate log in " + folder.File("none.csv") +
           " yet (no such file, or an empty one).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSetterWorld();
    FakeLogFilesReset();
    // Makes the fake's replacement of the plot file fail with this message; the failing case
    // expects that message on both out and err.
    FakeLogFiles().replaceFails = c.plotFails;
    ProgramArgs args;
    args.report = true;
    args.log = c.log;
    args.given = {"--report", "log=" + c.log};
    EXPECT_EQ(RunRateReport(args), c.status);
    EXPECT_EQ(FakeOs().out, c.out);
    EXPECT_EQ(FakeOs().err, c.err);
    // No port search and no access point opened: the report comes from the log alone.
    EXPECT_EQ(FakePorts().calls, 0);
    EXPECT_EQ(FakeAp().opens, 0);
  }
  // Nothing was appended, and a plot that could not be written stays as it was.
  EXPECT_EQ(ReadWholeFile(kept), LogText({Reading(0, 0), Reading(24, 1500)}));
  EXPECT_EQ(ReadWholeFile(kept + ".svg"), "the old plot");
  // Resets the fake again so the failure set inside the loop reaches no later test.
  FakeLogFilesReset();
}

}  // namespace
