// The rate plot: a well-formed SVG whatever the log holds, one fitted line
// per segment that has a rate, and the legend's rates.
#include "rate/rate_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "rate_test_support.h"

namespace {

// Expected counts are checked by counting substrings in the SVG text, so each count is the number
// of times its tag or attribute appears.
struct PlotCase {
  const char* name;
  std::vector<LogRow> rows;
  int32_t fittedLines;              // <path> elements: one per segment with a rate
  int32_t points;                   // <circle> elements: one per reading
  int32_t marks;                    // dashed verticals
  std::vector<std::string> legend;  // texts the plot must show
};

TEST(RatePlot, SyntheticLogs) {
  // clang-format off
  const PlotCase cases[] = {
      {"empty log", {}, 0, 0, 0, {"No readings in the log yet"}},
      {"a single reading", {Reading(0, 12.5)}, 0, 1, 0, {"All readings: 1 reading: no rate yet"}},
      {"one segment",
       {Reading(0, 0), Reading(24, 520), Reading(72, 1560), Reading(146.4, 3172.2)},
       1, 4, 0,
       {"All readings: 4 readings in 6.1 days: +0.52 s/day (+6.0 ppm) +/- 0.00 s/day",
        "Rate since the last mark: +0.52 s/day (+6.0 ppm) +/- 0.00 s/day over 4 readings in 6.1 days."}},
      {"too short a span", {Reading(0, 0), Reading(0.5, 1)}, 0, 2, 0,
       {"All readings: 2 readings in 0.5 hours: under an hour, no rate yet",
        "A rate needs 2 readings at least an hour apart since the last mark."}},
      {"several segments between marks",
       {Reading(0, 0), Reading(48, 2000), ClockSet(49), Reading(50, 0), Reading(74, -100), ParamsWritten(75),
        Reading(76, 5), Reading(77, 5)},
       3, 6, 2,
       {"Before the first mark: 2 readings in 2.0 days: +1.00 s/day (+11.6 ppm)",
        "After the clock set of 12 Dec 2026 09:00: 2 readings in 1.0 days: -0.10 s/day (-1.2 ppm)",
        "After the HEQ parameters of 13 Dec 2026 11:00: 2 readings in 1.0 hours: +0.00 s/day (+0.0 ppm)",
        "clock set", "HEQ params"}},
      {"marks without readings between them",
       {ClockSet(0), ParamsWritten(1), Reading(2, 0), Reading(30, 100)}, 1, 2, 2,
       {"After the HEQ parameters of 10 Dec 2026 09:00: 2 readings in 1.2 days"}},
      {"a temperature offset mark", {Reading(0, 0), Reading(24, 500), TempoffWritten(25), Reading(26, 500), Reading(50, 700)},
       2, 4, 1,
       {"After the temperature offset of 11 Dec 2026 09:00: 2 readings in 1.0 days: +0.20 s/day (+2.3 ppm)",
        "temp. offset"}},
      {"only marks", {ClockSet(0), ParamsWritten(5)}, 0, 0, 0, {"No readings in the log yet"}},
  };
  // clang-format on
  for (const PlotCase& c : cases) {
    // Each log is rendered under one file name. It must be well-formed XML with the expected
    // counts and legend texts, the titled file name, and no "nan" or "inf" printed for a
    // non-finite number.
    const std::string svg = RenderRatePlot(ParseRateLog(LogText(c.rows)), "watch.csv");
    EXPECT_EQ(XmlProblem(svg), "") << c.name;
    EXPECT_EQ(CountOf(svg, "<path "), c.fittedLines) << c.name;
    EXPECT_EQ(CountOf(svg, "<circle "), c.points) << c.name;
    EXPECT_EQ(CountOf(svg, "stroke-dasharray"), c.marks) << c.name;
    for (const std::string& text : c.legend)
      EXPECT_NE(svg.find(text), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(svg.find("Watch offset and rate: watch.csv"), std::string::npos) << c.name;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.name;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.name;
  }
}

TEST(RatePlot, EachSegmentHasItsOwnColour) {
  // Two segments split by a clock set must each draw their fitted line in a colour of their own,
  // and each colour is used once.
  const std::string svg = RenderRatePlot(
      ParseRateLog(
          LogText({Reading(0, 0), Reading(2, 1), ClockSet(3), Reading(4, 0), Reading(6, 1)})),
      "log");
  EXPECT_EQ(CountOf(svg, "stroke=\"#1f77b4\" stroke-width"), 1);
  EXPECT_EQ(CountOf(svg, "stroke=\"#d62728\" stroke-width"), 1);
}

// Ticks from 10 Dec 2026 08:00: five hours show times of day, with the date on the first; a week
// shows dates only; thirty days cross into 2027, so the year appears.
TEST(RatePlot, DateTicksSuitTheSpan) {
  // Hours apart: times of day, the first with its date.
  const std::string hours =
      RenderRatePlot(ParseRateLog(LogText({Reading(0, 0), Reading(5, 1)})), "log");
  EXPECT_NE(hours.find(">10 Dec 08:00<"), std::string::npos);
  EXPECT_NE(hours.find(">10:00<"), std::string::npos);
  // A week: dates.
  const std::string week =
      RenderRatePlot(ParseRateLog(LogText({Reading(0, 0), Reading(24 * 7, 1)})), "log");
  EXPECT_TRUE(std::regex_search(week, std::regex(">[0-9]{1,2} Dec<")));
  EXPECT_FALSE(std::regex_search(week, std::regex(">[0-9]{2}:[0-9]{2}<")));
  // Across the new year: dates with their years.
  const std::string newYear =
      RenderRatePlot(ParseRateLog(LogText({Reading(0, 0), Reading(24 * 30, 1)})), "log");
  EXPECT_NE(newYear.find(" 2027<"), std::string::npos);
}

TEST(RatePlot, OffsetTicksAreRoundNumbers) {
  // Offsets from -40 to 40 ms should be ticked at round steps of 20, zero included.
  const std::string svg = RenderRatePlot(
      ParseRateLog(LogText({Reading(0, -40), Reading(24, 0), Reading(48, 40)})), "log");
  for (const char* tick : {">-40<", ">-20<", ">0<", ">20<", ">40<"}) {
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  }
}

// A firmware field with markup, "&amp;", a control byte, a valid é and a stray 0xFF, a detail with
// "</title>" and an encoded surrogate, and a file name with an overlong sequence are all escaped.
// "&amp;" is escaped again to "&amp;amp;" rather than passed through as an entity.
TEST(RatePlot, ForeignTextIsEscapedAndStaysWellFormed) {
  std::string text = LogText({Reading(0, 0)});
  text += "2026-12-10T09:00:00.000Z,reading,1.0,0.4,4.1,18,\"<script>&amp;\x01\xC3\xA9\xFF\",\n";
  text += "2026-12-10T10:00:00.000Z,params,,,,,,\"HEQ1=1, </title>\xED\xA0\x80\"\n";
  const std::string svg = RenderRatePlot(ParseRateLog(text), "a<b>&\"c\".csv\xC0\xAF");
  EXPECT_EQ(XmlProblem(svg), "");
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("firmware &lt;script&gt;&amp;amp;?\xC3\xA9?"), std::string::npos);
  EXPECT_NE(svg.find("a&lt;b&gt;&amp;&quot;c&quot;.csv??"), std::string::npos);
  EXPECT_NE(svg.find("HEQ1=1, &lt;/title&gt;???"), std::string::npos);
}

// A text and the exact output EscapeXmlText must give for it.
struct EscapeCase {
  std::string text;
  std::string escaped;
};

// Markup characters become entities, the apostrophe becoming "&#39;". Control bytes, tab and
// newline included, become '?'. Valid UTF-8 up to U+10FFFF is kept, except U+FFFE and U+FFFF.
// Every byte of a truncated, overlong, surrogate or out-of-range sequence becomes one '?', while
// an ASCII byte after a truncated lead byte is kept.
TEST(RatePlot, EscapeKeepsValidUtf8AndNothingXmlRefuses) {
  const EscapeCase cases[] = {
      {"plain", "plain"},
      {"a<b>c&d\"e'f", "a&lt;b&gt;c&amp;d&quot;e&#39;f"},
      {"\x01\t\n\x7F", "????"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},      // euro sign
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the basic plane
      {"\xC3", "?"},                             // cut short
      {"\xC3(", "?("},
      {"\xC0\xAF", "??"},                      // overlong
      {"\xE0\x80\xAF", "???"},                 // overlong
      {"\xED\xA0\x80", "???"},                 // surrogate
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "??????"},  // U+FFFE, U+FFFF
      {"\xF4\x90\x80\x80", "????"},            // beyond U+10FFFF
      {"\xFF\xFE", "??"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD itself is fine
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapeXmlText(c.text), c.escaped) << c.text;
}

TEST(RatePlot, ExtremeLogsStayWellFormed) {
  std::vector<std::string> logs;
  // Huge offsets, readings at one instant, centuries apart.
  logs.push_back(std::string(kRateLogHeader) + "\n" +
                 "2026-12-10T08:00:00.000Z,reading,999999999999.9,0,0,1,x,\n" +
                 "2026-12-10T08:00:00.000Z,reading,-999999999999.9,0,0,1,x,\n");
  // The second log spans 1601 to 9999, with a mark placed between readings written out of time
  // order.
  logs.push_back(std::string(kRateLogHeader) + "\n" +
                 "1601-01-01T00:00:00.000Z,reading,0,0,0,1,x,\n" +
                 "9999-12-31T23:59:59.999Z,reading,5,0,0,1,x,\n" +
                 "5000-06-01T00:00:00.000Z,clock-set,,,,,,\n");
  // The third log has readings one millisecond apart.
  logs.push_back(std::string(kRateLogHeader) + "\n" +
                 "2026-12-10T08:00:00.000Z,reading,0,0,0,1,x,\n" +
                 "2026-12-10T08:00:00.001Z,reading,0,0,0,1,x,\n");
  for (const std::string& log : logs) {
    const std::string svg = RenderRatePlot(ParseRateLog(log), "log");
    EXPECT_EQ(XmlProblem(svg), "") << log;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << log;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << log;
    // Each extreme log must render to a bounded size, not one that grows with the span or the
    // offsets.
    EXPECT_LT(svg.size(), 100000u) << log;
  }
}

// Readings made for the thinning: offset i, at column i % 10 of 10 (time
// i), with the lowest and the highest of column 3 placed at 3 and 993.
std::vector<RateRecord> SpreadReadings(int32_t count) {
  std::vector<RateRecord> records;
  for (int32_t i = 0; i < count; ++i) {
    RateRecord r = MakeRateReading(static_cast<uint64_t>(i), 0, 0, 0, 1, "x");
    // Column 3 gets the lowest offset at reading 3 (-1000) and the highest at reading 993 (5000),
    // and 7 everywhere else in that column. Other readings have offset i, so in column c the
    // lowest is reading c and the highest is 990 + c.
    r.offsetTenthsMs = (i % 10 == 3) ? (i == 3 ? -1000 : (i == 993 ? 5000 : 7)) : i;
    records.push_back(r);
  }
  return records;
}

// ReadingsToDraw keeps at most two readings per column, the lowest and the highest offset, and all
// readings when there are no more than columns.
TEST(RatePlot, ReadingsToDrawKeepEachColumnsExtremes) {
  struct ThinCase {
    const char* name;
    int32_t readings;
    int32_t columns;
    std::vector<int32_t> mustDraw;  // indices that stay
    size_t drawn;
  };
  const ThinCase cases[] = {
      {"no more readings than columns: all of them", 10, 10, {0, 3, 9}, 10},
      {"many readings in few columns: two each", 1000, 10, {3, 993, 0, 990, 9, 999}, 20},
      {"columns beyond the plot are clamped to its edges", 1000, 4, {3, 993}, 8},
  };
  for (const ThinCase& c : cases) {
    const std::vector<RateRecord> records = SpreadReadings(c.readings);
    std::vector<int32_t> readings;
    for (int32_t i = 0; i < c.readings; ++i) readings.push_back(i);
    // The column of a reading is its time modulo 10, so with fewer than 10 columns some indices
    // fall past the last column.
    const std::vector<int32_t> drawn =
        ReadingsToDraw(records, readings, c.columns,
                       [](uint64_t time) { return static_cast<int32_t>(time % 10); });
    // With 4 columns, columns 3 to 9 fold into column 3. That gives 4 × 2 = 8 drawn readings, and
    // column 3 still keeps readings 3 and 993 as its extremes.
    EXPECT_EQ(drawn.size(), c.drawn) << c.name;
    for (int32_t i : c.mustDraw) {
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), i), drawn.end())
          << c.name << ": reading " << i;
    }
  }
}

TEST(RatePlot, AHugeSegmentIsDrawnThinnedAndStillFittedWhole) {
  // 20000 hourly readings (over two years) wobbling around a steady drift,
  // one far low and one far high.
  std::vector<LogRow> rows;
  // The drift is 0.02 ms an hour (0.48 ms a day), plus a repeating wobble of up to 0.6 ms. 20000
  // hours is 833.3 days.
  for (int32_t i = 0; i < 20000; ++i) rows.push_back(Reading(i, i * 0.02 + (i % 7) * 0.1));
  rows[4321].offsetMs = -900;
  rows[15000].offsetMs = 1900;
  const std::string svg = RenderRatePlot(ParseRateLog(LogText(rows)), "watch.csv");
  EXPECT_EQ(XmlProblem(svg), "");
  const int32_t points = CountOf(svg, "<circle ");
  // The bounds 840 and twice 840 fit two drawn points per pixel column across the plot.
  EXPECT_LE(points, 2 * 840);
  EXPECT_GT(points, 840);
  // The two far readings are each the extreme of their column, so they survive thinning and appear
  // with their time and offset.
  EXPECT_NE(svg.find(FormatUtcIso(HoursAfterStart(4321)) + ": -900.0 ms"), std::string::npos);
  EXPECT_NE(svg.find(FormatUtcIso(HoursAfterStart(15000)) + ": 1900.0 ms"), std::string::npos);
  // The legend is fitted over all 20000 readings, not only the drawn ones.
  EXPECT_NE(svg.find("All readings: 20000 readings in 833.3 days"), std::string::npos);
  EXPECT_NE(svg.find(" drawn: the lowest and the highest in each pixel column)"),
            std::string::npos);
  EXPECT_LT(svg.size(), 600000u);
}

TEST(RatePlot, ManyShortSegmentsStayBounded) {
  // 6000 hours with a clock set after every second reading: 2000 segments,
  // 2000 marks, and fitted lines far under a pixel each.
  std::vector<LogRow> rows;
  // Every third row is a clock set, giving 2000 marks and segments of two readings an hour apart.
  // A rate is fitted for each segment, but each fitted line is far under a pixel, so no path is
  // drawn.
  for (int32_t i = 0; i < 6000; ++i) rows.push_back(i % 3 == 2 ? ClockSet(i) : Reading(i, i % 50));
  const std::string svg = RenderRatePlot(ParseRateLog(LogText(rows)), "watch.csv");
  EXPECT_EQ(XmlProblem(svg), "");
  EXPECT_LE(CountOf(svg, "<circle "), 2 * 840);
  EXPECT_LE(CountOf(svg, "stroke-dasharray"), 841);
  EXPECT_GT(CountOf(svg, "stroke-dasharray"), 100);
  EXPECT_EQ(CountOf(svg, "<path "), 0);
  EXPECT_NE(svg.find(" more marks in this pixel column)"), std::string::npos);
  // The readings before the first mark and those after each of the first 1999 marks make 2000
  // segments. The last mark, at hour 5999, has none. Listing 40 leaves 1960 unlisted.
  EXPECT_NE(svg.find("The 1960 earlier segments are not listed; the latest 40 are:"),
            std::string::npos);
  EXPECT_EQ(CountOf(svg, "After the clock set of "), 40);
  // The latest listed segment follows the mark at hour 5996; 249 days and 20 hours after 10 Dec
  // 2026 08:00 is 17 Aug 2027 04:00.
  EXPECT_NE(svg.find("After the clock set of 17 Aug 2027 04:00: 2 readings"), std::string::npos);
  EXPECT_LT(svg.size(), 600000u);
}

// XmlProblem returns an empty string only for well-formed text. It reports a mismatched close tag,
// a bare ampersand, an unquoted attribute, a '<' in an attribute value, two root elements, a
// control byte and an empty document.
TEST(XmlCheck, FindsWhatIsWrong) {
  EXPECT_EQ(XmlProblem("<svg><g></g></svg>"), "");
  EXPECT_EQ(XmlProblem("<?xml version=\"1.0\"?>\n<svg a=\"1\"><t>x &amp; y</t></svg>\n"), "");
  EXPECT_NE(XmlProblem("<svg><g></svg>"), "");
  EXPECT_NE(XmlProblem("<svg>a & b</svg>"), "");
  EXPECT_NE(XmlProblem("<svg a=1></svg>"), "");
  EXPECT_NE(XmlProblem("<svg a=\"<\"></svg>"), "");
  EXPECT_NE(XmlProblem("<svg></svg><svg></svg>"), "");
  EXPECT_NE(XmlProblem("<svg>\x01</svg>"), "");
  EXPECT_NE(XmlProblem(""), "");
}

}  // namespace
