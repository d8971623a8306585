// The rate log's text, as a user's editor or a foreign file may leave it:
// through ParseRateLog, the fit between marks and the plot. Every line read
// must write back as a line that reads the same, the notes stay bounded, the
// figures finite and the plot well-formed XML.
//
// The rate module is pure (no double, no process-wide state), so nothing is
// reset between inputs.
#include <cmath>
#include <string>

#include "fuzz/support.h"
#include "rate/rate_fit.h"
#include "rate/rate_log.h"
#include "rate/rate_plot.h"
#include "unit/rate_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string header = std::string(kRateLogHeader) + "\n";

  // A file the tools would append to is one they would start with a header
  // when it holds nothing yet.
  if (RateLogNeedsHeader(text)) FUZZ_CHECK(LooksLikeRateLog(text));

  const RateLog log = ParseRateLog(text);
  FUZZ_CHECK(log.notes.size() <= static_cast<size_t>(kMaxRateLogNotes) + 2);
  int32_t lastLine = 0;
  for (const RateRecord& record : log.records) {
    FUZZ_CHECK(record.line > lastLine);
    lastLine = record.line;
    const std::string line = FormatRateRecord(record);
    FUZZ_CHECK(line.find('\n') == line.size() - 1);
    const RateLog again = ParseRateLog(header + line);
    FUZZ_CHECK(again.records.size() == 1 && again.notes.empty());
    FUZZ_CHECK(FormatRateRecord(again.records[0]) == line);
  }

  for (const RateSegment& segment : SplitRateSegments(log.records)) {
    const RateFit fit = FitRate(log.records, segment.readings);
    if (!fit.ok) {
      FUZZ_CHECK(FormatRateLine(fit).empty());
      continue;
    }
    FUZZ_CHECK(std::isfinite(fit.secondsPerDay) && std::isfinite(fit.ppm));
    FUZZ_CHECK(std::isfinite(fit.uncertaintySecondsPerDay) && fit.uncertaintySecondsPerDay >= 0);
    FUZZ_CHECK(fit.spanDays >= 0 && fit.lastTime - fit.firstTime >= kMinRateSpan);
    const std::string rateLine = FormatRateLine(fit);
    FUZZ_CHECK(rateLine.rfind("rate = ", 0) == 0);
    FUZZ_CHECK(rateLine.find("nan") == std::string::npos && rateLine.find("inf") == std::string::npos);
  }

  const std::string svg = RenderRatePlot(log, "watch.csv");
  FUZZ_CHECK(XmlProblem(svg).empty());
  return 0;
}
