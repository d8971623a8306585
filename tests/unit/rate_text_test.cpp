// UTC times as ISO text, and the decimal rounding of every printed figure of
// the rate log and the rate line.
#include <gtest/gtest.h>

#include <string>

#include "rate/decimal_text.h"
#include "rate/utc_text.h"
#include "rate_test_support.h"

namespace {

// ---- UTC text

TEST(UtcText, KnownInstants) {
  // Times count 100 ns units from 1601-01-01 UTC, and 116444736000000000 of them reach the start
  // of 1970.
  EXPECT_EQ(FormatUtcIso(0), "1601-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatUtcIso(116444736000000000ull), "1970-01-01T00:00:00.000Z");
  // The part below a millisecond is dropped, not rounded.
  EXPECT_EQ(FormatUtcIso(116444736000000000ull + 9999), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatUtcIso(Utc(2026, 12, 17, 4, 43, 31, 123)), "2026-12-17T04:43:31.123Z");
  EXPECT_EQ(FormatUtcIso(Utc(2000, 2, 29, 23, 59, 59, 999)), "2000-02-29T23:59:59.999Z");
  // The last millisecond of year 9999 is the top of the range this format shows.
  EXPECT_EQ(FormatUtcIso(Utc(9999, 12, 31, 23, 59, 59, 999)), "9999-12-31T23:59:59.999Z");
}

// Walks the calendar a day at a time with the plain rules and compares each
// date with the one computed from the day count.
TEST(UtcText, EveryDayFrom1601To2500FollowsTheCalendar) {
  // Each day is looked up at noon, so the day number alone decides the date and the hour must come
  // back as 12.
  UtcFields expected{1601, 1, 1, 0, 0, 0, 0};
  // The loop stops once the walked date reaches 2500, after roughly 328,000 days.
  for (uint64_t day = 0; expected.year < 2500; ++day) {
    const UtcFields got = UtcFieldsFromTime(day * kUtcUnitsPerDay + 12 * kUtcUnitsPerHour);
    ASSERT_EQ(got.year, expected.year) << day;
    ASSERT_EQ(got.month, expected.month) << day;
    ASSERT_EQ(got.day, expected.day) << day;
    ASSERT_EQ(got.hour, 12);
    uint64_t back = 0;
    ASSERT_TRUE(TimeFromUtcFields(got, back));
    // Each date converted back must give the same unit count, so both directions agree on every
    // day.
    ASSERT_EQ(back, day * kUtcUnitsPerDay + 12 * kUtcUnitsPerHour);

    // Gregorian rule: 1700, 1800 and 1900 have no 29 February, while 2000 has one.
    const bool leap =
        (expected.year % 4 == 0 && expected.year % 100 != 0) || expected.year % 400 == 0;
    const int32_t lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++expected.day > lengths[expected.month - 1]) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(UtcText, ParsesWhatItFormats) {
  for (uint64_t time : {uint64_t{0}, Utc(2026, 12, 17, 4, 43, 31, 123), Utc(2024, 2, 29, 12),
                        Utc(9999, 12, 31, 23, 59, 59, 999)}) {
    // Starts at 1 rather than 0, so the first case, time 0, shows that the parser really wrote its
    // result.
    uint64_t parsed = 1;
    ASSERT_TRUE(ParseUtcIso(FormatUtcIso(time), parsed)) << FormatUtcIso(time);
    EXPECT_EQ(parsed, time);
  }
}

TEST(UtcText, RefusesAnythingElse) {
  const char* const refused[] = {
      "",
      "2026-12-17T04:43:31",            // no zone: local time, or UTC?
      "2026-12-17 04:43:31.123",        // no zone
      "2026-12-17T04:43:31.123456",     // no zone
      "2026-12-17T04:43:31.123z",       // lower-case zone
      "2026-12-17T04:43:31.123+01:00",  // another zone
      "2026-12-17T04:43:31.123-00:00",  // "offset unknown"
      "2026-12-17T04:43:31.123+0000",
      "2026-12-17T04:43:31.123Z ",        // trailing space
      "2026-12-17T04:43:31.Z",            // a point without digits
      "2026-12-17T04:43:31.1234567890Z",  // ten fraction digits
      "2026-12-17T04:43:31,123Z",         // decimal comma
      "2026-12-17t04:43:31.123Z",
      "2026-12-17T04:43:31.123Z+00:00",
      "2026-13-01T00:00:00.000Z",  // month 13
      "2026-00-01T00:00:00.000Z",
      "2026-02-29T00:00:00.000Z",  // not a leap year
      "1900-02-29T00:00:00.000Z",  // centuries are not, unless divisible by 400
      "2026-04-31T00:00:00.000Z",
      "2026-12-00T00:00:00.000Z",
      "2026-12-17T24:00:00.000Z",
      "2026-12-17T23:60:00.000Z",
      "2026-12-17T23:59:60.000Z",  // no leap seconds
      "1600-12-31T23:59:59.999Z",  // before file times begin
      "2O26-12-17T04:43:31.123Z",  // letter O
      "+026-12-17T04:43:31.123Z",
      "-026-12-17T04:43:31.123Z",
  };
  for (const char* text : refused) {
    // Preset to a value that matches none of the texts, though only the return value is checked.
    uint64_t time = 7;
    EXPECT_FALSE(ParseUtcIso(text, time)) << text;
  }
  uint64_t time = 0;
  // The leap day of 2000 is accepted, the counterpart of the refused one in 1900.
  EXPECT_TRUE(ParseUtcIso("2000-02-29T00:00:00.000Z", time));
}

struct UtcFormCase {
  const char* text;
  uint64_t time;
};

// Besides the formatter's own form, the parser accepts a space in place of 'T', one to nine
// fraction digits and a +00:00 zone. Digits past the millisecond are cut, so .422999999 gives 422
// ms.
TEST(UtcText, ParsesTheFormsScriptsAndSpreadsheetsWrite) {
  // Each expected value is this whole second plus kUtcUnitsPerMs for every millisecond.
  const uint64_t second = Utc(2026, 12, 15, 8, 18, 52);
  const UtcFormCase cases[] = {
      {"2026-12-15T08:18:52Z", second},
      {"2026-12-15T08:18:52.4Z", second + 400 * kUtcUnitsPerMs},
      {"2026-12-15T08:18:52.42Z", second + 420 * kUtcUnitsPerMs},
      {"2026-12-15T08:18:52.422Z", second + 422 * kUtcUnitsPerMs},
      {"2026-12-15T08:18:52.422000Z", second + 422 * kUtcUnitsPerMs},  // Python's isoformat
      {"2026-12-15T08:18:52.422999999Z", second + 422 * kUtcUnitsPerMs},
      {"2026-12-15T08:18:52.422+00:00", second + 422 * kUtcUnitsPerMs},
      {"2026-12-15T08:18:52+00:00", second},
      {"2026-12-15 08:18:52.422Z", second + 422 * kUtcUnitsPerMs},
      {"2026-12-15 08:18:52.422000+00:00", second + 422 * kUtcUnitsPerMs},
      {"2026-12-15 08:18:52Z", second},
  };
  for (const UtcFormCase& c : cases) {
    uint64_t time = 7;
    EXPECT_TRUE(ParseUtcIso(c.text, time)) << c.text;
    EXPECT_EQ(time, c.time) << c.text;
  }
}

// ---- Decimal rounding and text

struct UnitsCase {
  int64_t units;  // 100 ns
  int64_t tenths;
};

// Units are 100 ns, so 1000 units make a tenth of a millisecond and 500 is the tie: 1499 -> 1,
// 1500 -> 2, -500 -> -1. At the int64 ends, the remainder 807 rounds INT64_MAX up and -808 rounds
// INT64_MIN down, with no overflow.
TEST(DecimalText, UnitsRoundHalfAwayFromZeroToTenthsOfAMillisecond) {
  // clang-format off
  const UnitsCase cases[] = {
      {0, 0},          {499, 0},          {500, 1},           {1499, 1},         {1500, 2},
      {-499, 0},       {-500, -1},        {-1500, -2},        {5123456, 5123},   {5125000, 5125},
      {-5125499, -5125}, {-5125500, -5126}, {INT64_MAX, INT64_MAX / 1000 + 1}, {INT64_MIN, INT64_MIN / 1000 - 1},
  };
  // clang-format on
  for (const UnitsCase& c : cases) EXPECT_EQ(RoundUnitsToTenthsMs(c.units), c.tenths) << c.units;
}

TEST(DecimalText, MillisecondsRoundToTenths) {
  EXPECT_EQ(RoundMsToTenths(0.0), 0);
  EXPECT_EQ(RoundMsToTenths(0.25), 3);  // exactly representable tie: away from zero
  EXPECT_EQ(RoundMsToTenths(-0.25), -3);
  EXPECT_EQ(RoundMsToTenths(0.2499), 2);
  // Out-of-range values are clamped: 1e300 ms gives 10^15 tenths.
  EXPECT_EQ(RoundMsToTenths(1e300), 1000000000000000);
  // NaN gives 0.
  EXPECT_EQ(RoundMsToTenths(0.0 / 0.0), 0);
}

struct DecimalCase {
  double value;
  int32_t decimals;
  const char* withSign;
  const char* plain;
};

// FormatSignedDecimal always writes a sign, while FormatDecimal writes one only for negatives. A
// value that rounds to zero prints as zero with no minus, whichever side it came from.
TEST(DecimalText, FormatsRoundedValues) {
  const DecimalCase cases[] = {
      {0.52, 2, "+0.52", "0.52"},
      {0.125, 2, "+0.13", "0.13"},  // printf would give 0.12 on some runtimes
      {-0.125, 2, "-0.13", "-0.13"},
      {0.0049, 2, "+0.00", "0.00"},
      {-0.0049, 2, "+0.00", "0.00"},  // never "-0.00"
      {-0.0, 1, "+0.0", "0.0"},
      {6.0185, 1, "+6.0", "6.0"},
      {5.75, 1, "+5.8", "5.8"},
      {-2.25, 1, "-2.3", "-2.3"},
      {1234.5, 0, "+1235", "1235"},
      {12.0, 3, "+12.000", "12.000"},
      {-86400.0, 2, "-86400.00", "-86400.00"},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(FormatSignedDecimal(c.value, c.decimals), c.withSign) << c.value;
    EXPECT_EQ(FormatDecimal(c.value, c.decimals), c.plain) << c.value;
  }
  EXPECT_EQ(FormatTenths(5123), "512.3");
  EXPECT_EQ(FormatTenths(-5), "-0.5");
  EXPECT_EQ(FormatTenths(0), "0.0");
  // The most negative count prints exactly: -9223372036854775808 tenths is -922337203685477580.8.
  EXPECT_EQ(FormatTenths(INT64_MIN), "-922337203685477580.8");
}

struct ParseCase {
  const char* text;
  bool ok;
  int64_t tenths;
};

// ParseTenths rounds the text to tenths half away from zero (12.35 -> 124, -0.05 -> -1) and allows
// at most 12 integer digits after rounding. It takes an optional leading sign and needs digits on
// both sides of any point; exponents, spaces, commas, hex, nan and inf are refused.
TEST(DecimalText, ParsesTenths) {
  // clang-format off
  const ParseCase cases[] = {
      {"12.3", true, 123},   {"-12.3", true, -123},   {"+7", true, 70},     {"0", true, 0},
      {"12.34", true, 123},  {"12.35", true, 124},    {"-0.05", true, -1},  {"-0.04", true, 0},
      {"0.0999999", true, 1}, {"999999999999.9", true, 9999999999999},
      {"-999999999999.94", true, -9999999999999},
      {"999999999999.95", false, 0},  // rounds up to 13 integer digits
      {"1234567890123", false, 0},  // more than 12 integer digits
      {"", false, 0},        {"-", false, 0},         {"+", false, 0},      {"1.", false, 0},
      {".5", false, 0},      {"1e3", false, 0},       {" 1", false, 0},     {"1 ", false, 0},
      {"1,5", false, 0},     {"0x10", false, 0},      {"--1", false, 0},    {"1.2.3", false, 0},
      {"nan", false, 0},     {"inf", false, 0},
  };
  // clang-format on
  for (const ParseCase& c : cases) {
    // A value no successful case expects, so a match shows that the parser wrote it.
    int64_t tenths = -999;
    EXPECT_EQ(ParseTenths(c.text, tenths), c.ok) << c.text;
    // After a refusal the value is not checked.
    if (c.ok) {
      EXPECT_EQ(tenths, c.tenths) << c.text;
    }
  }
}

TEST(DecimalText, ParsesCounts) {
  int32_t count = 0;
  EXPECT_TRUE(ParseCount("18", count));
  EXPECT_EQ(count, 18);
  EXPECT_TRUE(ParseCount("999999999", count));
  EXPECT_EQ(count, 999999999);
  // Counts take digits only, up to nine of them: no sign, no point and no spaces, so 1234567890,
  // with ten digits, is refused.
  for (const char* text : {"", "-1", "+1", "1.0", "1234567890", " 1", "x"}) {
    EXPECT_FALSE(ParseCount(text, count)) << text;
  }
}

}  // namespace
