// Garbage in: the rate log's parser, fit and plot on bytes no tool wrote.
// Each input must give a defined result: records that read back as they
// were read, a bounded number of notes, finite figures and well-formed XML.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rate/rate_fit.h"
#include "rate/rate_log.h"
#include "rate/rate_plot.h"
#include "rate_test_support.h"

namespace {

// The header together with its line end, so a single formatted record appended to it parses as a
// complete log.
const std::string kHeader = std::string(kRateLogHeader) + "\n";
// A well-formed reading line. Every case that appends it has readings at the very same instant.
const std::string kReading = "2026-12-17T04:43:31.123Z,reading,512.3,0.4,4.1,18,standard,\n";
// The mark's last field is quoted and holds a comma, so a split on every comma would see one field
// too many.
const std::string kMark = "2026-12-18T09:00:02.500Z,params,,,,,,\"HEQ1=12, HEQ2=-3\"\n";

// Checks that the parser, fit and plot give a defined result for the given text. The checks are: a
// bounded note count, records in rising line order that survive a write-and-read round trip,
// finite figures for each fit that succeeds, and an SVG that passes XmlProblem.
void ExpectDefinedResult(const std::string& text, const std::string& name) {
  const RateLog log = ParseRateLog(text);
  // At most kMaxRateLogNotes plus two notes, however many lines are bad.
  EXPECT_LE(log.notes.size(), static_cast<size_t>(kMaxRateLogNotes) + 2) << name;
  int32_t lastLine = 0;
  for (const RateRecord& record : log.records) {
    // Line numbers rise strictly: each record comes from its own line, in file order.
    EXPECT_GT(record.line, lastLine) << name;
    lastLine = record.line;
    // What was read writes back as a line that reads the same.
    const RateLog again = ParseRateLog(kHeader + FormatRateRecord(record));
    ASSERT_EQ(again.records.size(), 1u) << name << ": " << FormatRateRecord(record);
    EXPECT_TRUE(again.notes.empty()) << name;
    EXPECT_EQ(FormatRateRecord(again.records[0]), FormatRateRecord(record)) << name;
  }
  for (const RateSegment& segment : SplitRateSegments(log.records)) {
    const RateFit fit = FitRate(log.records, segment.readings);
    // Only fits that succeed must give finite figures; fits that fail carry nothing to print.
    if (!fit.ok) continue;
    EXPECT_TRUE(std::isfinite(fit.secondsPerDay)) << name;
    EXPECT_TRUE(std::isfinite(fit.uncertaintySecondsPerDay)) << name;
    EXPECT_EQ(FormatRateLine(fit).find("nan"), std::string::npos) << name;
  }
  const std::string svg = RenderRatePlot(log, name);
  EXPECT_EQ(XmlProblem(svg), "") << name;
}

struct GarbageCase {
  const char* name;
  std::string text;
};

TEST(RateLogGarbage, HandWrittenInputs) {
  // Strings holding NUL bytes are built with an explicit length, since a literal alone stops at
  // the first NUL.
  const GarbageCase cases[] = {
      {"zero bytes", std::string(64, '\0')},
      {"zero bytes inside a record", kHeader + std::string("2026-12-17T04:43:31.123Z,reading,5\0"
                                                           "12,0,0,1,x,\n",
                                                           46)},
      {"only line ends", std::string(5000, '\n')},
      {"only carriage returns", std::string(5000, '\r')},
      {"only commas", std::string(5000, ',')},
      {"only quotes", std::string(5001, '"')},
      {"a byte order mark alone", "\xEF\xBB\xBF"},
      {"half a byte order mark", "\xEF\xBB"},
      {"the header twice on one line",
       std::string(kRateLogHeader) + kRateLogHeader + "\n" + kReading},
      {"the header with CR inside", "time,kind\r,offset_ms\n" + kReading},
      {"every byte value",
       [] {
         std::string all;
         for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
         // All 256 byte values twice over, line ends and quotes included, with no header.
         return all + all;
       }()},
      {"a very long line", kHeader + std::string(1 << 20, 'x') + "\n" + kReading},
      {"many short lines",
       [] {
         std::string many = kHeader;
         // Of the 3000 lines, 1000 are identical readings and the rest are two-field junk, enough
         // junk lines to push the note count against its bound.
         for (int i = 0; i < 3000; ++i) many += i % 3 == 0 ? kReading : "x,y\n";
         return many;
       }()},
      {"quoted line ends inside a field",
       kHeader + "2026-12-17T04:43:31.123Z,params,,,,,,\"a\nb\"\n" + kReading},
      {"largest figures", kHeader +
                              "9999-12-31T23:59:59.999Z,reading,999999999999.999,999999999999.9,"
                              "-999999999999.9,999999999,x,\n" +
                              "1601-01-01T00:00:00.000Z,reading,-999999999999.9,0,0,0,,\n"},
      {"all readings at one instant", kHeader + kReading + kReading + kReading},
      {"a mark on every line", kHeader + kMark + kMark + kMark},
      {"non-UTF-8 text fields", kHeader +
                                    "2026-12-17T04:43:31.123Z,reading,1,1,1,1,\xFF\xFE\xC0,\n" +
                                    "2026-12-17T06:43:31.123Z,clock-set,,,,,,\xED\xA0\x80\x01\n"},
      {"markup in text fields", kHeader + "2026-12-17T04:43:31.123Z,reading,1,1,1,1,]]><!--,\n" +
                                    "2026-12-17T06:43:31.123Z,clock-set,,,,,,<?xml?>&#0;\n"},
  };
  // Each case must pass all the checks of ExpectDefinedResult.
  for (const GarbageCase& c : cases) ExpectDefinedResult(c.text, c.name);
}

// Good logs damaged the ways files get damaged: bytes flipped, dropped,
// repeated, lines cut short and joined. A fixed-seed generator keeps every
// run the same.
TEST(RateLogGarbage, DamagedCopiesOfAGoodLog) {
  // The good log holds two identical readings, a params mark, and two more readings a day apart
  // each.
  const std::string good = kHeader + kReading + kReading + kMark +
                           "2026-12-19T04:43:31.123Z,reading,-12.5,0.3,3.9,20,extended,\n" +
                           "2026-12-20T04:43:31.123Z,reading,-8.1,0.3,3.9,20,extended,\n";
  // The fixed seed makes every run apply the same 200 sets of edits, so a failing round can be
  // reproduced.
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) {
    // A well-known 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    // The low 8 bits are dropped because the low bits of such a generator repeat with short
    // periods.
    return (state >> 8) % bound;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text = good;
    const uint32_t edits = 1 + next(6);
    // The loop stops once the text is empty, since next(0) would take a remainder by zero.
    for (uint32_t e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = next(static_cast<uint32_t>(text.size()));
      // Five kinds of damage: overwrite a byte, erase 1 to 8 bytes, repeat up to 30 bytes in
      // place, insert one troublesome character, or cut the rest of the text off.
      switch (next(5)) {
        case 0: text[at] = static_cast<char>(next(256)); break;
        case 1: text.erase(at, 1 + next(8)); break;
        // substr stops at the end of the text, so a copy near the end is simply shorter.
        case 2: text.insert(at, text.substr(at, 1 + next(30))); break;
        // The literal holds five characters, newline, comma, quote, carriage return and 0xFF, and
        // next(5) picks one of them.
        case 3: text.insert(at, 1, "\n,\"\r\xFF"[next(5)]); break;
        case 4: text.resize(at); break;
      }
    }
    ExpectDefinedResult(text, "round " + std::to_string(round));
  }
}

}  // namespace
