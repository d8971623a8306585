#include "rate/rate_fit.h"

#include <cmath>

#include "rate/decimal_text.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;

}  // namespace

std::vector<RateSegment> SplitRateSegments(const std::vector<RateRecord>& records) {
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
  for (int32_t i : readings) fit.againstUtc = fit.againstUtc && records[i].hasTrueTime;
  fit.firstTime = fit.lastTime = records[readings[0]].time;
  for (int32_t i : readings) {
    if (records[i].time < fit.firstTime) fit.firstTime = records[i].time;
    if (records[i].time > fit.lastTime) fit.lastTime = records[i].time;
  }
  const uint64_t span = fit.lastTime - fit.firstTime;
  fit.spanDays = static_cast<double>(span) / static_cast<double>(kUtcUnitsPerDay);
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
  fit.ppm = fit.secondsPerDay / kSecondsPerDay * 1e6;
  fit.offsetMsAtFirstTime = meanMs - msPerDay * meanDay;
  if (readings.size() >= 3) {
    double squaredResiduals = 0;
    for (int32_t i : readings) {
      const double residual = msOf(i) - (fit.offsetMsAtFirstTime + msPerDay * dayOf(i));
      squaredResiduals += residual * residual;
    }
    fit.hasUncertainty = true;
    fit.uncertaintySecondsPerDay = std::sqrt(squaredResiduals / (n - 2) / sxx) / 1000.0;
  }
  return fit;
}

RateFit FitCurrentRate(const std::vector<RateRecord>& records) {
  const std::vector<RateSegment> segments = SplitRateSegments(records);
  return FitRate(records, segments.back().readings);
}

double FittedOffsetMs(const RateFit& fit, uint64_t time) {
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
