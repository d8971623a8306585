#include "rate/rate_plot.h"

#include <algorithm>
#include <cmath>

#include "platform/portable/text.h"
#include "rate/decimal_text.h"
#include "rate/rate_fit.h"
#include "rate/utc_text.h"

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kPlotLeft = 90;
constexpr int32_t kPlotRight = kWidth - 30;
constexpr int32_t kPlotTop = 78;
constexpr int32_t kPlotBottom = 438;
constexpr int32_t kLegendTop = kPlotBottom + 70;
constexpr int32_t kLegendRow = 22;
constexpr int32_t kColumns = kPlotRight - kPlotLeft;  // pixel columns of the plot area
constexpr double kPlotMiddleY = (kPlotTop + kPlotBottom) / 2.0;
// A log with more segments lists only its latest ones, after a line that
// counts the rest.
constexpr size_t kMaxLegendRows = 40;

// Distinct on white and from each other; the ninth segment takes the first
// colour again.
const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                "#9467bd", "#8c564b", "#e377c2", "#17becf"};
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Date tick steps in minutes, the smallest that leaves at most 7 steps
// across the plot is taken. Steps are counted from 1601-01-01 00:00 UTC, so
// day steps fall on midnight and week steps on Mondays.
const uint64_t kTimeStepsMinutes[] = {1,       2,       5,        10,       15,        30,
                                      60,      120,     180,      360,      720,       1440,
                                      2880,    10080,   20160,    40320,    120960,    524160,
                                      2620800, 5241600, 26208000, 52416000, 262080000, 524160000};

// Coordinates with one decimal, written without printf's locale.
std::string Px(double value) { return FormatDecimal(value, 1); }

struct Axis {
  double low;   // data value at the first pixel
  double high;  // data value at the last pixel
  double pixelLow;
  double pixelHigh;
  double Pixel(double value) const {
    return pixelLow + (value - low) / (high - low) * (pixelHigh - pixelLow);
  }
};

std::string DayMonth(const UtcFields& f) {
  return std::to_string(f.day) + " " + kMonths[f.month - 1];
}

std::string TwoDigits(int32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

std::string HourMinute(const UtcFields& f) { return TwoDigits(f.hour) + ":" + TwoDigits(f.minute); }

std::string DateAndTime(uint64_t time) {
  const UtcFields f = UtcFieldsFromTime(time);
  return DayMonth(f) + " " + std::to_string(f.year) + " " + HourMinute(f);
}

std::string Text(double x, double y, const std::string& anchor, const std::string& content,
                 const std::string& extra = std::string()) {
  return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + anchor + "\"" + extra +
         ">" + EscapeXmlText(content) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) +
         "\" " + style + "/>\n";
}

// The date axis: ticks, labels and grid lines across the plot.
std::string DateTicks(const Axis& x, uint64_t origin) {
  const double rangeMinutes = (x.high - x.low) / 600000000.0;
  uint64_t stepMinutes = kTimeStepsMinutes[0];
  for (uint64_t candidate : kTimeStepsMinutes) {
    stepMinutes = candidate;
    if (rangeMinutes / static_cast<double>(candidate) <= 7.0) break;
  }
  const uint64_t step = stepMinutes * 60 * kUtcUnitsPerSecond;
  // x.low is the margin below the origin; clamped at the file times' start.
  const int64_t lowOffset = static_cast<int64_t>(std::floor(x.low));
  const uint64_t low = lowOffset < 0 && static_cast<uint64_t>(-lowOffset) > origin
                           ? 0
                           : origin + static_cast<uint64_t>(lowOffset);
  const uint64_t high = origin + static_cast<uint64_t>(x.high);
  const bool manyYears = UtcFieldsFromTime(low).year != UtcFieldsFromTime(high).year;

  std::string out;
  bool first = true;
  int32_t count = 0;
  for (uint64_t tick = (low + step - 1) / step * step; tick <= high && count < 40;
       tick += step, ++count) {
    const double px = x.Pixel(static_cast<double>(tick) - static_cast<double>(origin));
    const UtcFields f = UtcFieldsFromTime(tick);
    std::string label;
    if (step < kUtcUnitsPerDay) {
      const bool midnight = tick % kUtcUnitsPerDay == 0;
      label = (first || midnight) ? DayMonth(f) + " " + HourMinute(f) : HourMinute(f);
    } else {
      label = DayMonth(f);
      if (manyYears || step >= 28 * kUtcUnitsPerDay) label += " " + std::to_string(f.year);
    }
    first = false;
    out += Line(px, kPlotTop, px, kPlotBottom, "stroke=\"#e4e4e4\"");
    out += Line(px, kPlotBottom, px, kPlotBottom + 5, "stroke=\"#333\"");
    out += Text(px, kPlotBottom + 20, "middle", label);
  }
  return out;
}

// The offset axis: ticks at 1, 2 or 5 times a power of ten, about six of them.
std::string OffsetTicks(const Axis& y) {
  const double raw = (y.high - y.low) / 6.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * magnitude;
    if (step >= raw) break;
  }
  const int32_t decimals =
      step >= 1.0 ? 0 : static_cast<int32_t>(-std::floor(std::log10(step) + 1e-9));
  std::string out;
  int32_t count = 0;
  for (double tick = std::ceil(y.low / step) * step; tick <= y.high && count < 40;
       tick += step, ++count) {
    const double py = y.Pixel(tick);
    const bool zero = std::fabs(tick) < step / 2;
    out += Line(kPlotLeft, py, kPlotRight, py, zero ? "stroke=\"#999\"" : "stroke=\"#e4e4e4\"");
    out += Line(kPlotLeft - 5, py, kPlotLeft, py, "stroke=\"#333\"");
    out += Text(kPlotLeft - 8, py + 4, "end", zero ? "0" : FormatDecimal(tick, decimals));
  }
  return out;
}

std::string MarkName(const RateRecord& mark) {
  switch (mark.kind) {
    case RateRecordKind::kClockSet: return "clock set";
    case RateRecordKind::kTemperatureOffsetWritten: return "temperature offset";
    case RateRecordKind::kParametersWritten:
    case RateRecordKind::kReading: break;
  }
  return "HEQ parameters";
}

// The label over a mark's line: short, the plot is crowded there.
std::string MarkLabel(const RateRecord& mark) {
  switch (mark.kind) {
    case RateRecordKind::kClockSet: return "clock set";
    case RateRecordKind::kTemperatureOffsetWritten: return "temp. offset";
    case RateRecordKind::kParametersWritten:
    case RateRecordKind::kReading: break;
  }
  return "HEQ params";
}

std::string SegmentTitle(const RateSegment& segment, const RateLog& log, bool anyMark) {
  if (segment.openingMark < 0) return anyMark ? "Before the first mark" : "All readings";
  const RateRecord& mark = log.records[segment.openingMark];
  return "After the " + MarkName(mark) + " of " + DateAndTime(mark.time);
}

std::string FitSummary(const RateFit& fit) {
  const std::string count =
      std::to_string(fit.readings) + (fit.readings == 1 ? " reading" : " readings");
  if (fit.readings < 2) return count + ": no rate yet";
  if (!fit.ok) return count + " in " + FormatRateSpan(fit) + ": under an hour, no rate yet";
  return count + " in " + FormatRateSpan(fit) + ": " + FormatRateFigures(fit) +
         (fit.againstUtc ? " against UTC (squares)" : "");
}

// The segments that hold readings, one colour each, and their fits.
struct ShownSegments {
  std::vector<const RateSegment*> segments;
  std::vector<RateFit> fits;
};

ShownSegments SegmentsWithReadings(const std::vector<RateRecord>& records,
                                   const std::vector<RateSegment>& segments) {
  ShownSegments shown;
  for (const RateSegment& segment : segments) {
    if (segment.readings.empty()) continue;
    shown.segments.push_back(&segment);
    shown.fits.push_back(FitRate(records, segment.readings));
  }
  return shown;
}

// Where a record lands on the page; times count from `origin`, the earliest
// record's.
struct PlotScale {
  Axis x;
  Axis y;
  uint64_t origin;
  double X(uint64_t time) const {
    return x.Pixel(static_cast<double>(time) - static_cast<double>(origin));
  }
  double Y(double ms) const { return y.Pixel(ms); }
  int32_t Column(uint64_t time) const {
    const double column = std::floor(X(time)) - kPlotLeft;
    return column > 0 ? static_cast<int32_t>(std::fmin(column, kColumns)) : 0;
  }
};

// The ranges: every record's time, every reading and every fitted line's
// ends; a little room around them, and never a range of nothing.
PlotScale PlotRanges(const std::vector<RateRecord>& records, const std::vector<RateFit>& fits) {
  uint64_t firstTime = records.empty() ? 0 : records[0].time;
  uint64_t lastTime = firstTime;
  double lowMs = 0, highMs = 0;
  bool firstReading = true;
  for (const RateRecord& r : records) {
    if (r.time < firstTime) firstTime = r.time;
    if (r.time > lastTime) lastTime = r.time;
    if (IsRateMark(r)) continue;
    // A reading with a time server's figure may be drawn against UTC.
    for (bool againstUtc : {false, true}) {
      if (againstUtc && !r.hasTrueTime) continue;
      const double ms = FittedReadingMs(r, againstUtc);
      lowMs = firstReading ? ms : std::fmin(lowMs, ms);
      highMs = firstReading ? ms : std::fmax(highMs, ms);
      firstReading = false;
    }
  }
  for (const RateFit& fit : fits) {
    if (!fit.ok) continue;
    for (uint64_t end : {fit.firstTime, fit.lastTime}) {
      lowMs = std::fmin(lowMs, FittedOffsetMs(fit, end));
      highMs = std::fmax(highMs, FittedOffsetMs(fit, end));
    }
  }
  if (highMs - lowMs < 2.0) {
    const double middle = (highMs + lowMs) / 2;
    lowMs = middle - 1.0;
    highMs = middle + 1.0;
  }
  const double padMs = (highMs - lowMs) * 0.08;
  double spanUnits = static_cast<double>(lastTime - firstTime);
  if (spanUnits < static_cast<double>(kUtcUnitsPerHour))
    spanUnits = static_cast<double>(kUtcUnitsPerHour);
  const double centreUnits = static_cast<double>(lastTime - firstTime) / 2;
  const double padUnits = spanUnits * 0.04;
  const Axis x{centreUnits - spanUnits / 2 - padUnits, centreUnits + spanUnits / 2 + padUnits,
               kPlotLeft, kPlotRight};
  const Axis y{lowMs - padMs, highMs + padMs, kPlotBottom, kPlotTop};
  return PlotScale{x, y, firstTime};
}

// The document's opening, tall enough for `legendRows`, its title and the
// rate since the last mark.
std::string Heading(const std::vector<RateRecord>& records, const std::string& title,
                    int32_t legendRows) {
  const int32_t height = kLegendTop + legendRows * kLegendRow + 16;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
         " " + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += Text(kWidth / 2.0, 28, "middle", "Watch offset and rate: " + title,
              " font-size=\"18\" font-weight=\"bold\"");

  const RateFit current = FitCurrentRate(records);
  std::string subtitle = "Offset = watch minus PC. ";
  if (current.ok) {
    subtitle += "Rate since the last mark: " + FormatRateFigures(current) + " over " +
                std::to_string(current.readings) + " readings in " + FormatRateSpan(current) + ".";
  } else {
    subtitle += "A rate needs 2 readings at least an hour apart since the last mark.";
  }
  return svg + Text(kWidth / 2.0, 50, "middle", subtitle, " fill=\"#444\"");
}

// The plot area's border and the names of its axes.
std::string PlotFrame() {
  std::string svg = "<rect x=\"" + std::to_string(kPlotLeft) + "\" y=\"" +
                    std::to_string(kPlotTop) + "\" width=\"" +
                    std::to_string(kPlotRight - kPlotLeft) + "\" height=\"" +
                    std::to_string(kPlotBottom - kPlotTop) + "\" fill=\"none\" stroke=\"#333\"/>\n";
  svg += Text(24, kPlotMiddleY, "middle", "offset (ms)",
              " transform=\"rotate(-90 24 " + Px(kPlotMiddleY) + ")\"");
  return svg + Text((kPlotLeft + kPlotRight) / 2.0, kPlotBottom + 44, "middle", "date (UTC)");
}

// The marks inside the plot as dashed verticals. More marks than pixel
// columns: one line a column, the first mark in it counting the others.
std::string MarkLines(const std::vector<RateRecord>& records, const PlotScale& scale) {
  auto inPlot = [&](const RateRecord& r) {
    return IsRateMark(r) && scale.X(r.time) >= kPlotLeft && scale.X(r.time) <= kPlotRight;
  };
  int32_t markCount = 0;
  for (const RateRecord& r : records) markCount += inPlot(r) ? 1 : 0;
  const bool oneMarkAColumn = markCount > kColumns;
  std::vector<int32_t> marksInColumn(oneMarkAColumn ? static_cast<size_t>(kColumns) + 1 : 0, 0);
  if (oneMarkAColumn) {
    for (const RateRecord& r : records) {
      if (inPlot(r)) ++marksInColumn[static_cast<size_t>(scale.Column(r.time))];
    }
  }
  std::string svg;
  for (const RateRecord& r : records) {
    if (!inPlot(r)) continue;
    const double px = scale.X(r.time);
    std::string more;
    if (oneMarkAColumn) {
      int32_t& inColumn = marksInColumn[static_cast<size_t>(scale.Column(r.time))];
      if (inColumn == 0) continue;  // the column's line is drawn
      if (inColumn > 1)
        more = " (and " + std::to_string(inColumn - 1) + " more marks in this pixel column)";
      inColumn = 0;
    }
    svg += "<g><title>" +
           EscapeXmlText(MarkName(r) + " " + FormatUtcIso(r.time) + ": " + r.detail + more) +
           "</title>\n";
    svg += Line(px, kPlotTop, px, kPlotBottom, "stroke=\"#555\" stroke-dasharray=\"6 4\"");
    svg += Text(px, kPlotTop - 6, "middle", MarkLabel(r), " font-size=\"11\" fill=\"#555\"");
    svg += "</g>\n";
  }
  return svg;
}

// Which records are drawn as dots, by index. Once the log's readings
// outnumber the pixel columns, each column keeps its lowest and highest
// reading, whichever segments they are in, so that many short segments
// cannot fill the plot either.
std::vector<bool> DrawnReadings(const std::vector<RateRecord>& records, const ShownSegments& shown,
                                const PlotScale& scale) {
  std::vector<int32_t> allReadings;
  for (const RateSegment* segment : shown.segments) {
    allReadings.insert(allReadings.end(), segment->readings.begin(), segment->readings.end());
  }
  std::vector<bool> isDrawn(records.size(), true);
  if (allReadings.size() > static_cast<size_t>(kColumns)) {
    isDrawn.assign(records.size(), false);
    const std::function<int32_t(uint64_t)> column = [&](uint64_t time) {
      return scale.Column(time);
    };
    for (int32_t i : ReadingsToDraw(records, allReadings, kColumns, column)) isDrawn[i] = true;
  }
  return isDrawn;
}

// A segment's fitted line. More segments than pixel columns draw only the
// lines at least a pixel long, as the readings are thinned.
std::string FittedLine(const RateFit& fit, const PlotScale& scale, const char* colour,
                       bool manySegments) {
  const bool drawn =
      fit.ok && (!manySegments || scale.X(fit.lastTime) - scale.X(fit.firstTime) >= 1.0);
  if (!drawn) return "";
  return "<path d=\"M " + Px(scale.X(fit.firstTime)) + " " +
         Px(scale.Y(FittedOffsetMs(fit, fit.firstTime))) + " L " + Px(scale.X(fit.lastTime)) + " " +
         Px(scale.Y(FittedOffsetMs(fit, fit.lastTime))) + "\" stroke=\"" + colour +
         "\" stroke-width=\"2\" fill=\"none\"/>\n";
}

// A segment's drawn readings, each titled with its figures: dots against the
// PC, squares against UTC (a segment fitted against UTC).
std::string ReadingDots(const std::vector<RateRecord>& records,
                        const std::vector<int32_t>& readings, const std::vector<bool>& isDrawn,
                        const PlotScale& scale, const char* colour, bool againstUtc) {
  std::string svg;
  for (int32_t i : readings) {
    if (!isDrawn[i]) continue;
    const RateRecord& r = records[i];
    const double ms = FittedReadingMs(r, againstUtc);
    const std::string title = EscapeXmlText(
        FormatUtcIso(r.time) + ": " + FormatTenths(r.offsetTenthsMs) + " ms, standard deviation " +
        FormatTenths(r.stdDevTenthsMs) + " ms, " + std::to_string(r.samples) +
        " samples, firmware " + r.firmware +
        (r.hasTrueTime ? "; " + FormatTenths(WatchMinusUtcTenthsMs(r)) + " ms against UTC" : ""));
    if (againstUtc) {
      svg += "<rect x=\"" + Px(scale.X(r.time) - 4) + "\" y=\"" + Px(scale.Y(ms) - 4) +
             "\" width=\"8\" height=\"8\" fill=\"" + colour + "\" stroke=\"white\"><title>" +
             title + "</title></rect>\n";
    } else {
      svg += "<circle cx=\"" + Px(scale.X(r.time)) + "\" cy=\"" + Px(scale.Y(ms)) +
             "\" r=\"4\" fill=\"" + colour + "\" stroke=\"white\"><title>" + title +
             "</title></circle>\n";
    }
  }
  return svg;
}

// The legend's first line when it leaves out the `unlisted` earliest segments.
std::string UnlistedNote(size_t unlisted) {
  return Text(kPlotLeft, kLegendTop + 1, "start",
              "The " + std::to_string(unlisted) + " earlier segments are not listed; the latest " +
                  std::to_string(kMaxLegendRows) + " are:");
}

// One legend row: the segment's colour, title and rate, and how many of its
// readings were drawn when they were thinned.
std::string LegendRow(size_t row, const char* colour, const std::string& segmentTitle,
                      const RateFit& fit, size_t drawn, size_t readings) {
  const double rowY = kLegendTop + static_cast<double>(row) * kLegendRow;
  std::string svg = "<rect x=\"" + std::to_string(kPlotLeft) + "\" y=\"" + Px(rowY - 11) +
                    "\" width=\"14\" height=\"14\" fill=\"" + colour + "\"/>\n";
  std::string legend = segmentTitle + ": " + FitSummary(fit);
  if (drawn < readings) {
    legend +=
        " (" + std::to_string(drawn) + " drawn: the lowest and the highest in each pixel column)";
  }
  return svg + Text(kPlotLeft + 22, rowY + 1, "start", legend);
}

}  // namespace

std::vector<int32_t> ReadingsToDraw(const std::vector<RateRecord>& records,
                                    const std::vector<int32_t>& readings, int32_t columns,
                                    const std::function<int32_t(uint64_t)>& columnOf) {
  if (columns < 1 || readings.size() <= static_cast<size_t>(columns)) return readings;
  struct Column {
    int32_t lowest = -1;
    int32_t highest = -1;
  };
  std::vector<Column> picked(static_cast<size_t>(columns));
  for (int32_t i : readings) {
    int32_t c = columnOf(records[i].time);
    c = c < 0 ? 0 : (c >= columns ? columns - 1 : c);
    Column& column = picked[static_cast<size_t>(c)];
    const int64_t offset = records[i].offsetTenthsMs;
    if (column.lowest < 0 || offset < records[column.lowest].offsetTenthsMs) column.lowest = i;
    if (column.highest < 0 || offset > records[column.highest].offsetTenthsMs) column.highest = i;
  }
  std::vector<int32_t> drawn;
  for (const Column& column : picked) {
    if (column.lowest < 0) continue;
    drawn.push_back(std::min(column.lowest, column.highest));
    if (column.highest != column.lowest) drawn.push_back(std::max(column.lowest, column.highest));
  }
  return drawn;
}

std::string EscapeXmlText(const std::string& text) {
  std::string out;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence is copied only when it is well-formed and not
    // U+FFFE/U+FFFF (which XML does not allow).
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text.data()) + i;
    const size_t length = Utf8SequenceLength(at, n - i);
    const bool valid = length != 0 && !(c == 0xEF && at[1] == 0xBF && at[2] >= 0xBE);
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string RenderRatePlot(const RateLog& log, const std::string& title) {
  const std::vector<RateRecord>& records = log.records;
  const std::vector<RateSegment> segments = SplitRateSegments(records);
  bool anyMark = false, anyReading = false;
  for (const RateRecord& r : records) {
    anyMark = anyMark || IsRateMark(r);
    anyReading = anyReading || !IsRateMark(r);
  }
  const ShownSegments shown = SegmentsWithReadings(records, segments);
  const PlotScale scale = PlotRanges(records, shown.fits);

  // Rows: the latest kMaxLegendRows segments, after one that counts the rest.
  const size_t count = shown.segments.size();
  const size_t unlisted = count > kMaxLegendRows ? count - kMaxLegendRows : 0;
  const size_t firstRow = unlisted > 0 ? 1 : 0;
  std::string svg = Heading(records, title, static_cast<int32_t>(count - unlisted + firstRow));
  svg += PlotFrame();
  if (!anyReading) {
    svg += Text((kPlotLeft + kPlotRight) / 2.0, kPlotMiddleY, "middle",
                "No readings in the log yet", " fill=\"#666\" font-size=\"16\"");
    return svg + "</svg>\n";
  }

  svg += DateTicks(scale.x, scale.origin);
  svg += OffsetTicks(scale.y);
  svg += MarkLines(records, scale);

  const std::vector<bool> isDrawn = DrawnReadings(records, shown, scale);
  const bool manySegments = count > static_cast<size_t>(kColumns);
  if (unlisted > 0) svg += UnlistedNote(unlisted);
  for (size_t s = 0; s < count; ++s) {
    const char* colour = kPalette[s % kPaletteSize];
    const RateFit& fit = shown.fits[s];
    const std::vector<int32_t>& readings = shown.segments[s]->readings;
    svg += FittedLine(fit, scale, colour, manySegments);
    svg += ReadingDots(records, readings, isDrawn, scale, colour, fit.againstUtc);
    if (s < unlisted) continue;
    const size_t drawn = static_cast<size_t>(
        std::count_if(readings.begin(), readings.end(), [&](int32_t i) { return isDrawn[i]; }));
    svg += LegendRow(s - unlisted + firstRow, colour,
                     SegmentTitle(*shown.segments[s], log, anyMark), fit, drawn, readings.size());
  }
  return svg + "</svg>\n";
}
