/*
 * Fits and reports a watch's rate from a log of readings split at mark records. SplitRateSegments
 * turns the log into stretches of reading indexes, each opened by a mark or by the log's start.
 * FitRate fits a least-squares line of offset in ms against days over one stretch. The Format
 * functions turn a fit into text. The "current" variants use only the last stretch, which is the
 * stretch after the last mark.
 */
#include "rate/rate_fit.h"

#include <cmath>

#include "rate/decimal_text.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr uint64_t kUtcUnitsPerMinute = 60 * kUtcUnitsPerSecond;

std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a stretch between marks begins and ends with, as its heading says.
std::string StretchHeading(const std::vector<RateRecord>& records,
                           const std::vector<RateSegment>& segments, size_t segment) {
  // An opening mark of -1 means the stretch begins at the log's start.
  const int32_t opening = segments[segment].openingMark;
  const std::string from = opening < 0 ? "the log's start" : DescribeRateRecord(records[opening]);
  // The last stretch has no end mark, so it reads "Since <mark>:", or "From the log's start:" when
  // the log has no mark at all.
  if (segment + 1 == segments.size()) return (opening < 0 ? "From " : "Since ") + from + ":";
  return "From " + from + " to " + DescribeRateRecord(records[segments[segment + 1].openingMark]) +
         ":";
}

// The rate line of a stretch, or its no-rate line.
std::string StretchRateLine(const std::vector<RateRecord>& records, const RateSegment& segment) {
  const RateFit fit = FitRate(records, segment.readings);
  return fit.ok ? FormatRateLine(fit) : FormatNoRateLine(fit, segment.openingMark >= 0);
}

}  // namespace

std::vector<RateSegment> SplitRateSegments(const std::vector<RateRecord>& records) {
  // The first stretch always exists, holding the readings before any mark. Each mark opens a new
  // stretch and is not itself a reading of any stretch.
  std::vector<RateSegment> segments(1);
  segments[0].openingMark = -1;
  for (size_t i = 0; i < records.size(); ++i) {
    if (IsRateMark(records[i])) {
      segments.emplace_back();
      segments.back().openingMark = static_cast<int32_t>(i);
    } else {
      segments.back().readings.push_back(static_cast<int32_t>(i));
    }
  }
  return segments;
}

double FittedReadingMs(const RateRecord& reading, bool againstUtc) {
  const int64_t tenths = againstUtc ? WatchMinusUtcTenthsMs(reading) : reading.offsetTenthsMs;
  return static_cast<double>(tenths) / 10.0;
}

RateFit FitRate(const std::vector<RateRecord>& records, const std::vector<int32_t>& readings) {
  RateFit fit{};
  fit.readings = static_cast<int32_t>(readings.size());
  if (readings.empty()) return fit;
  fit.againstUtc = true;
  // The fit is against UTC only when every reading has a true time; a single reading without one
  // makes the whole stretch use the raw offsets.
  for (int32_t i : readings) fit.againstUtc = fit.againstUtc && records[i].hasTrueTime;
  fit.firstTime = fit.lastTime = records[readings[0]].time;
  // The first and last times are taken as the minimum and maximum, so readings need not be in time
  // order.
  for (int32_t i : readings) {
    if (records[i].time < fit.firstTime) fit.firstTime = records[i].time;
    if (records[i].time > fit.lastTime) fit.lastTime = records[i].time;
  }
  const uint64_t span = fit.lastTime - fit.firstTime;
  fit.spanDays = static_cast<double>(span) / static_cast<double>(kUtcUnitsPerDay);
  // An unusable stretch returns with ok false but with its count, times and span filled in, which
  // FormatNoRateLine relies on.
  if (readings.size() < 2 || span < kMinRateSpan) return fit;

  // Days since the first reading against ms; centred sums keep the
  // arithmetic exact enough for offsets of hours and spans of years.
  const double n = static_cast<double>(readings.size());
  auto dayOf = [&](int32_t i) {
    return static_cast<double>(records[i].time - fit.firstTime) /
           static_cast<double>(kUtcUnitsPerDay);
  };
  auto msOf = [&](int32_t i) { return FittedReadingMs(records[i], fit.againstUtc); };
  double meanDay = 0, meanMs = 0;
  for (int32_t i : readings) {
    meanDay += dayOf(i);
    meanMs += msOf(i);
  }
  meanDay /= n;
  meanMs /= n;
  double sxx = 0, sxy = 0;
  for (int32_t i : readings) {
    sxx += (dayOf(i) - meanDay) * (dayOf(i) - meanDay);
    sxy += (dayOf(i) - meanDay) * (msOf(i) - meanMs);
  }
  const double msPerDay = sxy / sxx;  // sxx > 0: the span is at least an hour
  fit.ok = true;
  fit.secondsPerDay = msPerDay / 1000.0;
  // For example, 1 s/day is 1 / 86400 * 1e6, about 11.6 ppm.
  fit.ppm = fit.secondsPerDay / kSecondsPerDay * 1e6;
  // This is the fitted line's intercept at day 0, the time of the earliest reading.
  fit.offsetMsAtFirstTime = meanMs - msPerDay * meanDay;
  if (readings.size() >= 3) {
    double squaredResiduals = 0;
    for (int32_t i : readings) {
      const double residual = msOf(i) - (fit.offsetMsAtFirstTime + msPerDay * dayOf(i));
      squaredResiduals += residual * residual;
    }
    fit.hasUncertainty = true;
    // This is the slope's standard error, sqrt(SSR / (n - 2) / sxx), converted from ms/day to
    // s/day; it needs n - 2 > 0, hence at least three readings.
    fit.uncertaintySecondsPerDay = std::sqrt(squaredResiduals / (n - 2) / sxx) / 1000.0;
  }
  return fit;
}

RateFit FitCurrentRate(const std::vector<RateRecord>& records) {
  const std::vector<RateSegment> segments = SplitRateSegments(records);
  return FitRate(records, segments.back().readings);
}

double FittedOffsetMs(const RateFit& fit, uint64_t time) {
  // Both times are converted to double before subtracting, so a time before firstTime gives
  // negative days instead of an unsigned wrap.
  const double days = (static_cast<double>(time) - static_cast<double>(fit.firstTime)) /
                      static_cast<double>(kUtcUnitsPerDay);
  return fit.offsetMsAtFirstTime + fit.secondsPerDay * 1000.0 * days;
}

std::string FormatRateFigures(const RateFit& fit) {
  std::string text = FormatSignedDecimal(fit.secondsPerDay, 2) + " s/day (" +
                     FormatSignedDecimal(fit.ppm, 1) + " ppm)";
  if (fit.hasUncertainty)
    text += " +/- " + FormatDecimal(fit.uncertaintySecondsPerDay, 2) + " s/day";
  return text;
}

std::string FormatRateSpan(const RateFit& fit) {
  // A span under a day prints in hours: 0.5 days gives "12.0 hours".
  if (fit.spanDays < 1.0) return FormatDecimal(fit.spanDays * 24.0, 1) + " hours";
  return FormatDecimal(fit.spanDays, 1) + " days";
}

std::string FormatRateLine(const RateFit& fit) {
  if (!fit.ok) return std::string();
  std::string line = "rate = " + FormatRateFigures(fit) + " over " + std::to_string(fit.readings) +
                     " readings in " + FormatRateSpan(fit);
  if (fit.againstUtc) line += " against UTC";
  if (!fit.hasUncertainty) line += " (a third reading gives its uncertainty)";
  return line;
}

std::string FormatNoRateLine(const RateFit& fit, bool afterMark) {
  const std::string where = afterMark ? " since the last mark" : " in the log";
  if (fit.readings == 0)
    return "no rate yet: no reading" + where + "; two readings an hour apart give one";
  std::string readings = Counted(fit.readings, "reading", "readings");
  if (fit.readings > 1) {
    // Minutes are rounded up and shown as at least 1: a 90 s spread gives "within 2 minutes", and
    // equal times give "within 1 minute".
    const uint64_t minutes =
        (fit.lastTime - fit.firstTime + kUtcUnitsPerMinute - 1) / kUtcUnitsPerMinute;
    readings +=
        " within " + Counted(static_cast<int64_t>(minutes < 1 ? 1 : minutes), "minute", "minutes");
  }
  // This is the earliest time at which a new reading would stretch the span to kMinRateSpan.
  return "no rate yet: " + readings + where + "; a reading from " +
         FormatUtcIso(fit.firstTime + kMinRateSpan) + " on gives one";
}

std::string FormatCurrentRateLine(const std::vector<RateRecord>& records) {
  const std::vector<RateSegment> segments = SplitRateSegments(records);
  return StretchRateLine(records, segments.back());
}

std::vector<std::string> FormatRateReport(const std::vector<RateRecord>& records) {
  const std::vector<RateSegment> segments = SplitRateSegments(records);
  std::vector<std::string> lines;
  for (size_t i = 0; i < segments.size(); ++i) {
    // Empty stretches between marks are skipped, but the last one is always reported, so the
    // report ends with the current stretch even when it has no reading.
    if (segments[i].readings.empty() && i + 1 < segments.size()) continue;
    lines.push_back(StretchHeading(records, segments, i));
    lines.push_back(StretchRateLine(records, segments[i]));
  }
  return lines;
}
