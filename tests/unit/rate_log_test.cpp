// The rate log's lines: how records are written, and how a whole log is read
// back, damaged and foreign lines included.
#include "rate/rate_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rate_test_support.h"

namespace {

const std::string kHeader = std::string(kRateLogHeader) + "\n";
// An eight-field reading whose detail, the eighth field, is empty. It matches the eight-name
// header and is the good line placed around each damaged one below.
const std::string kGoodReading = "2026-12-17T04:43:31.123Z,reading,512.3,0.4,4.1,18,standard,\n";
// A fourteen-field reading. Fields 8 to 11 (detail, pc_offset_ms, pc_bound_ms, time_server) are
// empty, and the clock state and its two error figures are filled. It shows that a reading may
// carry clock figures without PC offset figures.
const std::string kGoodClockReading =
    "2026-12-18T04:40:02.801Z,reading,513.1,0.4,4.0,18,standard,,,,,unsynchronised,500.0,16000.0\n";

// ---- Writing

// A CSV reader names a record's fields by the header: it must name all a
// record carries, the PC's clock figures included.
TEST(RateLogFormat, HeaderNamesEveryFieldARecordCarries) {
  // Both header texts are pinned exactly: fourteen names for the current log and the first eight
  // for the older form. A reader that goes by names breaks if either changes.
  EXPECT_STREQ(kRateLogHeader,
               "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail,pc_offset_ms,"
               "pc_bound_ms,time_server,clock,clock_error_ms,clock_max_error_ms");
  EXPECT_STREQ(kRateLogEightFieldHeader,
               "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail");
  // The fullest record fills every optional group, the true-time figures and the clock state, so
  // its formatted line must reach the full fourteen columns.
  RateRecord fullest = MakeRateReading(Utc(2026, 12, 17), 5123456, 0.4, 41000, 18, "standard");
  SetRateTrueTime(fullest, -20.4, 3.3, "pool.ntp.org");
  SetRateClockState(fullest, RateClockState::kUnsynchronised, 500, 16000);
  // Fields are counted as commas plus one. This holds here because none of the texts in these
  // lines has a comma that would need quoting.
  const auto fields = [](const std::string& line) {
    return std::count(line.begin(), line.end(), ',') + 1;
  };
  // A reading with every group set fills the long header, while a mark with an empty detail is
  // written in the eight-field shape.
  EXPECT_EQ(fields(FormatRateRecord(fullest)), fields(kRateLogHeader));
  EXPECT_EQ(
      fields(FormatRateRecord(MakeRateMark(RateRecordKind::kClockSet, Utc(2026, 12, 17), ""))),
      fields(kRateLogEightFieldHeader));
}

// Halves round away from zero. 40500 gives 4.05 ms, written as 4.1; 1.25 ms gives 1.3; -500 is
// -0.05 ms, written as -0.1 and not -0.0. Zero delay is written as 0.0.
TEST(RateLogFormat, ReadingLineRoundsItsFiguresToTenths) {
  // 512.3456 ms, 0.44 ms, 4.05 ms.
  const RateRecord reading =
      MakeRateReading(Utc(2026, 12, 17, 4, 43, 31, 123), 5123456, 0.44, 40500, 18, "standard");
  EXPECT_EQ(FormatRateRecord(reading),
            "2026-12-17T04:43:31.123Z,reading,512.3,0.4,4.1,18,standard,\n");
  const RateRecord behind =
      MakeRateReading(Utc(2026, 12, 17, 4, 43, 31, 123), -500, 1.25, 0, 3, "extended");
  EXPECT_EQ(FormatRateRecord(behind),
            "2026-12-17T04:43:31.123Z,reading,-0.1,1.3,0.0,3,extended,\n");
}

// Offset INT64_MAX, deviation 1e300 and delay INT64_MIN are clamped to ±999999999999.9, and a
// negative sample count of -5 becomes 0. The clamped line still parses as one record, so the write
// limits stay inside what the reader takes.
TEST(RateLogFormat, FiguresBeyondWhatTheLogHoldsAreClampedAndReadBack) {
  const RateRecord huge = MakeRateReading(Utc(2026, 12, 17), INT64_MAX, 1e300, INT64_MIN, -5, "x");
  const std::string line = FormatRateRecord(huge);
  EXPECT_EQ(
      line,
      "2026-12-17T00:00:00.000Z,reading,999999999999.9,999999999999.9,-999999999999.9,0,x,\n");
  EXPECT_EQ(ParseRateLog(line).records.size(), 1u);
  // A deviation of -0.3 ms would be -3 tenths but is stored as 0. The reader rejects negative
  // deviations, so this keeps written lines readable.
  EXPECT_EQ(MakeRateReading(Utc(2026, 12, 17), 0, -0.3, 0, 1, "x").stdDevTenthsMs, 0);
}

// One mark to format: its kind, its detail text and the exact line expected, line end included.
struct MarkCase {
  RateRecordKind kind;
  std::string detail;
  std::string line;
};

// Marks write kind names clock-set, params and tempoff, and leave all five figure columns empty. A
// detail with a comma or a quote is wrapped in quotes, with inner quotes doubled. CR, LF, tab, DEL
// and other control bytes each become one space, so "\r\n" turns into two spaces. An empty detail
// gives an empty last field.
TEST(RateLogFormat, MarksLeaveTheFiguresEmptyAndQuoteTheirDetail) {
  const MarkCase cases[] = {
      {RateRecordKind::kClockSet, "set to the PC's local time",
       "2026-12-18T09:00:02.500Z,clock-set,,,,,,set to the PC's local time\n"},
      {RateRecordKind::kParametersWritten, "HEQ1=12, HEQ2=-3",
       "2026-12-18T09:00:02.500Z,params,,,,,,\"HEQ1=12, HEQ2=-3\"\n"},
      {RateRecordKind::kTemperatureOffsetWritten, "tempoff=12",
       "2026-12-18T09:00:02.500Z,tempoff,,,,,,tempoff=12\n"},
      {RateRecordKind::kParametersWritten, "say \"hi\"",
       "2026-12-18T09:00:02.500Z,params,,,,,,\"say \"\"hi\"\"\"\n"},
      // A record stays one line whatever its text holds.
      {RateRecordKind::kClockSet, "two\r\nlines\ttab",
       "2026-12-18T09:00:02.500Z,clock-set,,,,,,two  lines tab\n"},
      {RateRecordKind::kClockSet, "", "2026-12-18T09:00:02.500Z,clock-set,,,,,,\n"},
      {RateRecordKind::kClockSet, "rub\x7Fout\x1F",
       "2026-12-18T09:00:02.500Z,clock-set,,,,,,rub out \n"},
  };
  // Every case shares one time with milliseconds, so each expected line differs only in kind and
  // detail.
  for (const MarkCase& c : cases) {
    EXPECT_EQ(FormatRateRecord(MakeRateMark(c.kind, Utc(2026, 12, 18, 9, 0, 2, 500), c.detail)),
              c.line);
  }
}

// A round trip through FormatRateRecord and ParseRateLog. It covers both signs of offset, firmware
// with a comma and quotes, all-zero figures with empty text, and each mark kind, including a
// detail with quotes.
TEST(RateLogFormat, EveryRecordReadsBackAsWritten) {
  const std::vector<RateRecord> records = {
      MakeRateReading(Utc(2026, 12, 17, 4, 43, 31, 123), 5123456, 0.44, 40500, 18, "standard"),
      MakeRateReading(Utc(2026, 12, 17, 5), -987654321, 12.5, 123456, 20, "odd, \"firmware\""),
      // Empty fields after full ones: nothing is carried over from the line before.
      MakeRateReading(Utc(2026, 12, 17, 6), 0, 0, 0, 0, ""),
      MakeRateMark(RateRecordKind::kClockSet, Utc(2026, 12, 18), "set"),
      MakeRateMark(RateRecordKind::kParametersWritten, Utc(2026, 12, 19), "HEQ1=1, HEQ2=\"2\""),
      MakeRateMark(RateRecordKind::kTemperatureOffsetWritten, Utc(2026, 12, 20), "tempoff=-5"),
      MakeRateMark(RateRecordKind::kClockSet, Utc(2026, 12, 21), ""),
  };
  std::string text = kHeader;
  for (const RateRecord& r : records) text += FormatRateRecord(r);
  const RateLog log = ParseRateLog(text);
  // A log written entirely by the formatter must read back with no notes at all.
  EXPECT_TRUE(log.notes.empty());
  ASSERT_EQ(log.records.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const RateRecord& got = log.records[i];
    EXPECT_EQ(got.kind, records[i].kind) << i;
    EXPECT_EQ(got.time, records[i].time) << i;
    EXPECT_EQ(got.offsetTenthsMs, records[i].offsetTenthsMs) << i;
    EXPECT_EQ(got.stdDevTenthsMs, records[i].stdDevTenthsMs) << i;
    EXPECT_EQ(got.delayTenthsMs, records[i].delayTenthsMs) << i;
    EXPECT_EQ(got.samples, records[i].samples) << i;
    EXPECT_EQ(got.firmware, records[i].firmware) << i;
    EXPECT_EQ(got.detail, records[i].detail) << i;
    // Line numbers are 1-based and count the header, so the record at index i sits on line i + 2.
    EXPECT_EQ(got.line, static_cast<int32_t>(i) + 2) << i;
  }
}

// ---- Reading: the shapes a healthy log takes

struct ShapeCase {
  // A case label, the log text, the number of records expected and the exact notes expected.
  const char* name;
  std::string text;
  size_t records;
  std::vector<std::string> notes;
};

// A healthy log may be empty, or have a header with no line end, a byte order mark, CRLF, blank or
// space-only lines (even before the header), or lines of bare carriage returns. It may use times
// with six fractional digits, with a space and +00:00, or with one fractional digit. It may repeat
// a header mid-file, or use the eight-name header with records of either length. Only a missing
// header yields a note, and its records are still read.
TEST(RateLogParse, HealthyShapes) {
  // clang-format off
  const ShapeCase cases[] = {
      {"new or empty file", "", 0, {}},
      {"header only", kHeader, 0, {}},
      {"header without its line end", kRateLogHeader, 0, {}},
      {"one reading", kHeader + kGoodReading, 1, {}},
      {"last line without its line end", kHeader + kGoodReading.substr(0, kGoodReading.size() - 1), 1, {}},
      {"CRLF line ends and a byte order mark",
       "\xEF\xBB\xBF" + std::string(kRateLogHeader) + "\r\n" +
           kGoodReading.substr(0, kGoodReading.size() - 1) + "\r\n",
       1,
       {}},
      {"blank lines", "\n  \n" + kHeader + "\n\r\n" + kGoodReading + "\n", 1, {}},
      {"a line of carriage returns", kHeader + "\r\r\n" + kGoodReading + "\r\r\r\n", 1, {}},
      {"times in the other UTC forms",
       kHeader + "2026-12-15T08:18:52.422000Z,reading,1,0,0,1,x,\n" +
           "2026-12-15 09:18:52+00:00,reading,1,0,0,1,x,\n2026-12-15T10:18:52.4Z,clock-set,,,,,,\n",
       3, {}},
      {"two logs joined end to end", kHeader + kGoodReading + kHeader + kGoodReading, 2, {}},
      {"the first release's header of eight names",
       std::string(kRateLogEightFieldHeader) + "\n" + kGoodReading + kGoodClockReading, 2, {}},
      {"logs of both headers joined", std::string(kRateLogEightFieldHeader) + "\n" + kGoodReading +
                                          kHeader + kGoodClockReading, 2, {}},
      {"no header", kGoodReading + kGoodReading, 2,
       {"line 1: the file does not start with the rate log's header"}},
  };
  // clang-format on
  for (const ShapeCase& c : cases) {
    // Each case is compared on its record count and its whole list of notes. Notes must match
    // exactly, not just in number.
    const RateLog log = ParseRateLog(c.text);
    EXPECT_EQ(log.records.size(), c.records) << c.name;
    EXPECT_EQ(log.notes, c.notes) << c.name;
  }
}

TEST(RateLogParse, RecordsKeepTheirLineNumbers) {
  // Lines run: header 1, blank 2, reading 3, "junk" 4, reading 5. Blank lines count toward the
  // numbering, and "junk" has no comma, so it is 1 field.
  const RateLog log = ParseRateLog(kHeader + "\n" + kGoodReading + "junk\n" + kGoodReading);
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0].line, 3);
  EXPECT_EQ(log.records[1].line, 5);
  EXPECT_EQ(log.notes,
            std::vector<std::string>{"line 4: 1 fields where a record has 8 or 14 (line skipped)"});
}

// ---- Reading: damaged lines, each between two good readings

struct DamagedCase {
  // The damaged line alone, without a line end.
  std::string line;
  std::string note;  // for line 3
};

// t ends with a comma after the time, so appending "kind,..." makes the field counts read as
// shown. Rejections include wrong field counts, a time without Z, the date Feb 30, a kind in the
// wrong case, and an empty or garbled offset. They also include a negative deviation, a
// non-integer or negative sample count, three quoting faults and an overlong line. A foreign field
// is shown with each unprintable byte as '?' and cut to 32 characters (3 + 29) followed by "...".
TEST(RateLogParse, DamagedLinesAreSkippedWithTheirNumber) {
  const std::string t = "2026-12-17T04:43:31.123Z,";
  const DamagedCase cases[] = {
      {t + "reading,512.3,0.4,4.1,18,standard", "7 fields where a record has 8 or 14"},
      {t + "reading,512.3,0.4,4.1,18,standard,,", "9 fields where a record has 8 or 14"},
      {t + "reading,512.3,0.4,4.1,1", "6 fields where a record has 8 or 14"},  // a write cut short
      {"2026-12-17 04:43:31,reading,512.3,0.4,4.1,18,standard,",
       "time '2026-12-17 04:43:31' is not a UTC time like 2026-12-17T04:43:31.123Z"},
      {"2026-02-30T04:43:31.123Z,reading,512.3,0.4,4.1,18,standard,",
       "time '2026-02-30T04:43:31.123Z' is not a UTC time like 2026-12-17T04:43:31.123Z"},
      {t + "Reading,512.3,0.4,4.1,18,standard,", "unknown record kind 'Reading'"},
      {t + ",512.3,0.4,4.1,18,standard,", "unknown record kind ''"},
      {t + "reading,,0.4,4.1,18,standard,", "offset '' is not a number of milliseconds"},
      {t + "reading,5l2.3,0.4,4.1,18,standard,", "offset '5l2.3' is not a number of milliseconds"},
      {t + "reading,512.3,-0.4,4.1,18,standard,",
       "standard deviation '-0.4' is not a number of milliseconds >= 0"},
      {t + "reading,512.3,0.4,fast,18,standard,", "delay 'fast' is not a number of milliseconds"},
      {t + "reading,512.3,0.4,4.1,18.0,standard,", "sample count '18.0' is not a whole number"},
      {t + "reading,512.3,0.4,4.1,-1,standard,", "sample count '-1' is not a whole number"},
      {t + "params,,,,,,,\"HEQ1=12", "a quoted field does not end"},
      {t + "params,,,,,,,\"HEQ1\"=12", "text after a quoted field"},
      {t + "params,,,,,,,HEQ1=\"12\"", "a quote inside an unquoted field"},
      {t + "reading,512.3,0.4,4.1,18,standard," + std::string(1000, 'x'), "longer than any record"},
      // What is shown of a foreign field is short and printable.
      {"\x01\x02\xff" + std::string(40, 'a') + ",reading,1,1,1,1,x,",
       "time '???" + std::string(29, 'a') + "...' is not a UTC time like 2026-12-17T04:43:31.123Z"},
  };
  for (const DamagedCase& c : cases) {
    const RateLog log = ParseRateLog(kHeader + kGoodReading + c.line + "\n" + kGoodReading);
    EXPECT_EQ(log.records.size(), 2u) << c.line;
    EXPECT_EQ(log.notes, std::vector<std::string>{"line 3: " + c.note + " (line skipped)"})
        << c.line;
  }
}

TEST(RateLogParse, ARecordMayFillTheLineLimitButNotPassIt) {
  // The start of a clock-set mark with empty figures. The rest of the line is padded with x's in
  // the detail, so only the total length changes.
  const std::string start = "2026-12-18T09:00:02.500Z,clock-set,,,,,,";
  for (size_t length : {999, 1000, 1001}) {
    const std::string line = start + std::string(length - start.size(), 'x');
    const RateLog log = ParseRateLog(kHeader + line + "\n");
    // A line of exactly 1000 characters, not counting its line end, is accepted. At 1001 it is
    // skipped with one note.
    EXPECT_EQ(log.records.size(), length <= 1000 ? 1u : 0u) << length;
    EXPECT_EQ(log.notes.size(), length <= 1000 ? 0u : 1u) << length;
  }
}

TEST(RateLogParse, NotesBeyondTheLimitAreCountedInOneLine) {
  const struct {
    int damaged;
    std::string last;  // the last note
  } cases[] = {
      {19, "line 20: 1 fields where a record has 8 or 14 (line skipped)"},
      {20, "line 21: 1 fields where a record has 8 or 14 (line skipped)"},
      {21, "... and 1 more lines skipped"},
  };
  for (const auto& c : cases) {
    std::string text = kHeader;
    for (int i = 0; i < c.damaged; ++i) text += "junk\n";
    // One good reading after the junk shows that records are still read once the note limit is
    // reached.
    const RateLog log = ParseRateLog(text + kGoodReading);
    EXPECT_EQ(log.records.size(), 1u) << c.damaged;
    EXPECT_EQ(log.notes.size(), static_cast<size_t>(std::min(c.damaged, kMaxRateLogNotes + 1)))
        << c.damaged;
    ASSERT_FALSE(log.notes.empty());
    EXPECT_EQ(log.notes.back(), c.last) << c.damaged;
  }
}

TEST(RateLogParse, MarksIgnoreTheFiguresColumns) {
  // A clock-set mark with "1,x" in its figure columns is read with no note. For marks those
  // columns are not parsed, while for readings the same values would be rejected.
  const RateLog log = ParseRateLog(kHeader + "2026-12-17T04:43:31.123Z,clock-set,1,x,,,,set\n");
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_TRUE(IsRateMark(log.records[0]));
  EXPECT_EQ(log.records[0].detail, "set");
  EXPECT_TRUE(log.notes.empty());
}

// With no header, each diary line has one comma and so two fields. The missing-header note sits
// outside the limit: 1 header note, 20 line notes and one summary, that is kMaxRateLogNotes + 2.
// The summary counts the other 30 - 20 = 10 lines.
TEST(RateLogParse, AForeignFileGivesABoundedNumberOfNotes) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "Dear diary, today the watch was late.\n";
  text += kGoodReading;
  const RateLog log = ParseRateLog(text);
  EXPECT_EQ(log.records.size(), 1u);
  ASSERT_EQ(log.notes.size(), static_cast<size_t>(kMaxRateLogNotes) + 2);
  EXPECT_EQ(log.notes.front(), "line 1: the file does not start with the rate log's header");
  EXPECT_EQ(log.notes[1], "line 1: 2 fields where a record has 8 or 14 (line skipped)");
  EXPECT_EQ(log.notes.back(), "... and 10 more lines skipped");
}

// ---- Whether a file may be appended to

TEST(RateLogFile, OnlyAnEmptyFileOrARateLogIsAppendedTo) {
  // A file's text, whether LooksLikeRateLog accepts it, and whether RateLogNeedsHeader says a
  // header must be written before appending.
  struct Case {
    std::string text;
    bool looksLikeLog;
    bool needsHeader;
  };
  // Empty or whitespace-only text counts as a log that still needs its header. Either header,
  // after a byte order mark or a blank line or ending in CRLF, counts as a log already headed. A
  // header with an extra name, a record without a header, a script line and zero bytes are all
  // refused.
  const Case cases[] = {
      {"", true, true},
      {"\n\r\n  ", true, true},
      {kHeader, true, false},
      {kRateLogHeader, true, false},
      {"\xEF\xBB\xBF" + kHeader, true, false},
      {"\n" + kHeader + kGoodReading, true, false},
      {std::string(kRateLogHeader) + "\r\n", true, false},
      {std::string(kRateLogHeader) + ",extra\n", false, false},
      {std::string(kRateLogEightFieldHeader) + "\n" + kGoodReading, true, false},
      {"\xEF\xBB\xBF" + std::string(kRateLogEightFieldHeader) + "\r\n", true, false},
      {std::string(kRateLogEightFieldHeader) + ",pc_offset_ms\n", false, false},
      {kGoodReading, false, false},
      {"#!/bin/sh\n", false, false},
      {std::string("\0\0\0", 3), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeRateLog(c.text), c.looksLikeLog) << c.text;
    EXPECT_EQ(RateLogNeedsHeader(c.text), c.needsHeader) << c.text;
  }
}

}  // namespace
