// Shared pieces of the rate tests: synthetic logs written row by row, and a
// small XML checker for the plot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rate/rate_log.h"
#include "rate/utc_text.h"

inline uint64_t Utc(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                    int32_t second = 0, int32_t ms = 0) {
  uint64_t time = 0;
  TimeFromUtcFields(UtcFields{year, month, day, hour, minute, second, ms}, time);
  return time;
}

// Synthetic logs start at 2026-12-10 08:00 UTC.
inline uint64_t LogStart() { return Utc(2026, 12, 10, 8); }

inline uint64_t HoursAfterStart(double hours) {
  return LogStart() + static_cast<uint64_t>(hours * static_cast<double>(kUtcUnitsPerHour));
}

// One row of a synthetic log: a reading (offset in ms) or a mark.
struct LogRow {
  double hours;  // since LogStart()
  RateRecordKind kind;
  double offsetMs;
};

inline LogRow Reading(double hours, double offsetMs) {
  return LogRow{hours, RateRecordKind::kReading, offsetMs};
}
inline LogRow ClockSet(double hours) { return LogRow{hours, RateRecordKind::kClockSet, 0}; }
inline LogRow ParamsWritten(double hours) {
  return LogRow{hours, RateRecordKind::kParametersWritten, 0};
}
inline LogRow TempoffWritten(double hours) {
  return LogRow{hours, RateRecordKind::kTemperatureOffsetWritten, 0};
}

inline RateRecord RecordOf(const LogRow& row) {
  if (row.kind != RateRecordKind::kReading) {
    return MakeRateMark(row.kind, HoursAfterStart(row.hours), "test mark");
  }
  const auto units = static_cast<int64_t>(row.offsetMs * 10000.0 + (row.offsetMs < 0 ? -0.5 : 0.5));
  return MakeRateReading(HoursAfterStart(row.hours), units, 0.4, 41000, 18, "standard");
}

// The header and one line per row, as the tools write them.
inline std::string LogText(const std::vector<LogRow>& rows) {
  std::string text = std::string(kRateLogHeader) + "\n";
  for (const LogRow& row : rows) text += FormatRateRecord(RecordOf(row));
  return text;
}

// A small well-formedness check for the SVG: one root element, tags nested
// and closed in order, attribute values quoted, only the five predefined
// entities and numeric references, no stray '<' or '&', no control
// characters. Returns an empty string when the document passes, else what
// is wrong.
std::string XmlProblem(const std::string& xml);

// How many times `needle` occurs in `text`.
int32_t CountOf(const std::string& text, const std::string& needle);
