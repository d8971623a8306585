// The rate log's text, as a user's editor, a cut-short write or a foreign
// file may leave it: through ParseRateLog, the fit between marks and the
// plot. Every line read must write back as one line that reads the same (a
// control character in a text field is written as a space, so a record stays
// one line), the notes stay bounded, each reading falls in one segment, the
// figures are finite and the plot is well-formed XML in clean UTF-8 with
// finite coordinates. The first line of the input, cut to 60 bytes, is also
// the plot's title.
//
// The rate module is pure (no double, no process-wide state), so nothing is
// reset between inputs.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/svg_check.h"
#include "rate/rate_fit.h"
#include "rate/rate_log.h"
#include "rate/rate_plot.h"
#include "rate/utc_text.h"
#include "unit/rate_test_support.h"

namespace {

// What the log writes for a text field.
std::string AsWritten(std::string text) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return text;
}

bool SameRecord(const RateRecord& read, const RateRecord& original) {
  return read.kind == original.kind && read.time == original.time &&
         read.offsetTenthsMs == original.offsetTenthsMs &&
         read.stdDevTenthsMs == original.stdDevTenthsMs &&
         read.delayTenthsMs == original.delayTenthsMs && read.samples == original.samples &&
         read.firmware == AsWritten(original.firmware) &&
         read.detail == AsWritten(original.detail) && read.hasTrueTime == original.hasTrueTime &&
         read.pcOffsetTenthsMs == original.pcOffsetTenthsMs &&
         read.pcBoundTenthsMs == original.pcBoundTenthsMs &&
         read.timeServer == AsWritten(original.timeServer) &&
         read.clockState == original.clockState &&
         read.clockErrorTenthsMs == original.clockErrorTenthsMs &&
         read.clockMaxErrorTenthsMs == original.clockMaxErrorTenthsMs;
}

void CheckFit(const RateFit& fit) {
  if (!fit.ok) {
    FUZZ_CHECK(FormatRateLine(fit).empty());
    return;
  }
  FUZZ_CHECK(fit.readings >= 2 && fit.lastTime - fit.firstTime >= kMinRateSpan);
  FUZZ_CHECK(std::isfinite(fit.secondsPerDay) && std::isfinite(fit.ppm));
  FUZZ_CHECK(std::isfinite(fit.uncertaintySecondsPerDay) && fit.uncertaintySecondsPerDay >= 0);
  FUZZ_CHECK(std::isfinite(fit.offsetMsAtFirstTime) && std::isfinite(fit.spanDays) &&
             fit.spanDays >= 0);
  const std::string line = FormatRateLine(fit);
  FUZZ_CHECK(line.rfind("rate = ", 0) == 0);
  FUZZ_CHECK(line.find("nan") == std::string::npos && line.find("inf") == std::string::npos);
}

}  // namespace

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
    FUZZ_CHECK(!line.empty() && line.find('\n') == line.size() - 1);
    const RateLog again = ParseRateLog(header + line);
    FUZZ_CHECK(again.records.size() == 1 && again.notes.empty());
    FUZZ_CHECK(SameRecord(again.records[0], record));
    FUZZ_CHECK(FormatRateRecord(again.records[0]) == line);
    uint64_t time = 0;
    FUZZ_CHECK(ParseUtcIso(FormatUtcIso(record.time), time) && time == record.time);
  }

  // Each reading in exactly one segment, no mark in any; a fit per segment
  // and the one the tool prints.
  std::vector<int> seen(log.records.size(), 0);
  for (const RateSegment& segment : SplitRateSegments(log.records)) {
    for (int32_t index : segment.readings) {
      FUZZ_CHECK(index >= 0 && static_cast<size_t>(index) < log.records.size());
      FUZZ_CHECK(!IsRateMark(log.records[index]));
      ++seen[index];
    }
    CheckFit(FitRate(log.records, segment.readings));
  }
  for (size_t i = 0; i < log.records.size(); ++i)
    FUZZ_CHECK(seen[i] == (IsRateMark(log.records[i]) ? 0 : 1));
  CheckFit(FitCurrentRate(log.records));

  const std::string title = text.substr(0, std::min(text.find('\n'), static_cast<size_t>(60)));
  const std::string svg = RenderRatePlot(log, title);
  FUZZ_CHECK(XmlProblem(svg).empty());
  FUZZ_CHECK(IsCleanUtf8(svg));
  FUZZ_CHECK(IsWellFormedSvg(svg));
  return 0;
}
