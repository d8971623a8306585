// The watch's rate: a least-squares line through its offsets against time,
// over the readings between two marks (a clock set or new HEQ parameters
// change the offset or the rate, so no line may cross a mark). Pure: it
// neither prints nor touches a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rate/rate_log.h"
#include "rate/utc_text.h"

// Readings closer together than this give no rate: over a shorter span the
// spread of single readings (a millisecond or so) outweighs any drift.
constexpr uint64_t kMinRateSpan = kUtcUnitsPerHour;

// The records between two marks, in file order.
struct RateSegment {
  int32_t openingMark;  // index in the records of the mark that opens it; -1 at the log's start
  std::vector<int32_t> readings;  // indices in the records of its readings
};

// One segment before the first mark (possibly without readings), then one
// after each mark.
std::vector<RateSegment> SplitRateSegments(const std::vector<RateRecord>& records);

struct RateFit {
  bool ok;              // at least 2 readings spanning at least kMinRateSpan
  bool hasUncertainty;  // ok and at least 3 readings: two points fit any line exactly
  int32_t readings;     // always filled, as are the times and the span
  uint64_t firstTime;   // the earliest and the latest reading
  uint64_t lastTime;
  double spanDays;
  double secondsPerDay;             // the slope: > 0 when the watch gains
  double ppm;                       // the same as a fraction of a day, in millionths
  double uncertaintySecondsPerDay;  // standard error of the slope; 0 without uncertainty
  double offsetMsAtFirstTime;       // the line at firstTime, for drawing it
  // The offsets fitted: watch minus UTC when every reading of the stretch
  // was measured against a time server, else watch minus PC (a stretch that
  // mixes the two would carry the PC's own drift into part of it).
  bool againstUtc;
};

// The offset a fit uses for a reading, in ms.
double FittedReadingMs(const RateRecord& reading, bool againstUtc);

// The fit through the given readings (indices into `records`).
RateFit FitRate(const std::vector<RateRecord>& records, const std::vector<int32_t>& readings);
// The fit through the readings since the last mark: the rate the tool prints.
RateFit FitCurrentRate(const std::vector<RateRecord>& records);

// The line's offset (ms) at `time`.
double FittedOffsetMs(const RateFit& fit, uint64_t time);

// "+0.52 s/day (+6.0 ppm) +/- 0.03 s/day"; without uncertainty the
// "+/- ..." part is left out. ASCII only: a console's code page would
// garble a plus-minus sign.
std::string FormatRateFigures(const RateFit& fit);
// "3.5 hours" under a day, else "6.1 days".
std::string FormatRateSpan(const RateFit& fit);
// For an ok fit, the line the tool prints (without a line end):
//   "rate = +0.52 s/day (+6.0 ppm) +/- 0.03 s/day over 4 readings in 6.1 days"
//   "rate = +0.52 s/day (+6.0 ppm) over 2 readings in 6.1 days (a third reading gives
//    its uncertainty)", on one line
// A fit against UTC says so after the span: "... in 6.1 days against UTC".
// Empty when the fit is not ok.
std::string FormatRateLine(const RateFit& fit);
// For a fit that is not ok, when one can be: "no rate yet: " and the
// readings of the stretch, then when a reading gives a rate (an hour after
// its first reading):
//   "no rate yet: 1 reading since the last mark; a reading from
//    2026-12-14T08:58:03.412Z on gives one", on one line
//   "no rate yet: 4 readings within 11 minutes in the log; a reading from ... on gives one"
//   "no rate yet: no reading since the last mark; two readings an hour apart give one"
// `afterMark`: a mark opens the stretch ("since the last mark", else "in the
// log").
std::string FormatNoRateLine(const RateFit& fit, bool afterMark);
// The rate line of the stretch since the last mark, or its no-rate line.
std::string FormatCurrentRateLine(const std::vector<RateRecord>& records);
// The log's rate stretch by stretch, for a report: for each stretch between
// marks that holds a reading, and for the last one in any case, a heading
// that says where it begins and ends ("From the log's start to the
// clock-set mark of 2026-12-18T08:00:31.540Z:", "Since the params mark of
// ...:") and then its rate line or its no-rate line.
std::vector<std::string> FormatRateReport(const std::vector<RateRecord>& records);
