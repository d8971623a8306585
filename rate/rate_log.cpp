#include "rate/rate_log.h"

#include <utility>

#include "platform/portable/text.h"
#include "rate/decimal_text.h"
#include "rate/utc_text.h"

const char kRateLogHeader[] =
    "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail,"
    "pc_offset_ms,pc_bound_ms,time_server,clock,clock_error_ms,clock_max_error_ms";
const char kRateLogEightFieldHeader[] =
    "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail";

namespace {

constexpr size_t kFieldCount = 8;
// A reading with the PC's clock figures: six more at the end.
constexpr size_t kClockFieldCount = 6;
// A record is well under 200 bytes; a longer line is not one of ours, and
// refusing it early keeps the work on a foreign file small.
constexpr size_t kMaxLineLength = 1000;

const char* KindName(RateRecordKind kind) {
  switch (kind) {
    case RateRecordKind::kReading: return "reading";
    case RateRecordKind::kClockSet: return "clock-set";
    case RateRecordKind::kParametersWritten: return "params";
    case RateRecordKind::kTemperatureOffsetWritten: return "tempoff";
  }
  return "reading";
}

bool KindFromName(const std::string& name, RateRecordKind& kind) {
  for (RateRecordKind k :
       {RateRecordKind::kReading, RateRecordKind::kClockSet, RateRecordKind::kParametersWritten,
        RateRecordKind::kTemperatureOffsetWritten}) {
    if (name == KindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Control characters (line breaks included) become spaces: one record, one
// line, and nothing that would upset a terminal or a spreadsheet.
std::string CsvField(const std::string& text) {
  std::string clean;
  bool needsQuotes = false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
    if (c == ',' || c == '"') needsQuotes = true;
    clean += c;
    if (c == '"') clean += '"';
  }
  return needsQuotes ? "\"" + clean + "\"" : clean;
}

// A field's text for a note: printable ASCII only, and not too much of it.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (shown.size() == 32) return "'" + shown + "...'";
    const unsigned char u = static_cast<unsigned char>(c);
    shown += (u >= 0x20 && u < 0x7F) ? c : '?';
  }
  return "'" + shown + "'";
}

// Splits one line into CSV fields; a quoted field may hold commas and
// doubled quotes. `fields` is reused from line to line (its strings keep
// their room), `count` says how many it holds. False, with the reason, on a
// quote out of place.
bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields, size_t& count,
                  std::string& why) {
  count = 0;
  auto nextField = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::string* field = &nextField();
  size_t at = 0;
  bool fieldStart = true;
  while (at < line.size()) {
    const char c = line[at];
    if (fieldStart && c == '"') {
      ++at;
      for (;;) {
        if (at == line.size()) {
          why = "a quoted field does not end";
          return false;
        }
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            *field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        *field += line[at++];
      }
      if (at < line.size() && line[at] != ',') {
        why = "text after a quoted field";
        return false;
      }
      fieldStart = false;
      continue;
    }
    if (c == ',') {
      field = &nextField();
      fieldStart = true;
    } else if (c == '"') {
      why = "a quote inside an unquoted field";
      return false;
    } else {
      *field += c;
      fieldStart = false;
    }
    ++at;
  }
  return true;
}

// Room for the records in `text` from `start`: one per line long enough to
// be a record (a time, a kind and seven commas), so that the records are
// never moved while the log is read, nor room kept for blank or short lines.
size_t RecordRoomFor(const std::string& text, size_t start) {
  constexpr size_t kShortestRecord = 30;
  size_t room = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start >= kShortestRecord) ++room;
    start = end + 1;
  }
  return room;
}

bool IsRateLogHeader(const std::string& line) {
  return line == kRateLogHeader || line == kRateLogEightFieldHeader;
}

bool IsBlank(const std::string& line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

const char* ClockStateName(RateClockState state) {
  switch (state) {
    case RateClockState::kSynchronised: return "synchronised";
    case RateClockState::kUnsynchronised: return "unsynchronised";
    case RateClockState::kUnknown: break;
  }
  return "";
}

// An empty field is 0 and leaves `given` false.
bool ParseOptionalTenths(const std::string& text, int64_t& tenths, bool& given) {
  given = !text.empty();
  tenths = 0;
  return !given || ParseTenths(text, tenths);
}

// The six fields after the eighth: the time server's figures and the clock's state.
bool ParseClockFields(const std::vector<std::string>& fields, RateRecord& record,
                      std::string& why) {
  bool offsetGiven = false, boundGiven = false;
  if (!ParseOptionalTenths(fields[8], record.pcOffsetTenthsMs, offsetGiven)) {
    why = "PC offset " + Shown(fields[8]) + " is not a number of milliseconds";
    return false;
  }
  if (!ParseOptionalTenths(fields[9], record.pcBoundTenthsMs, boundGiven) ||
      record.pcBoundTenthsMs < 0 || boundGiven != offsetGiven) {
    why = "PC offset bound " + Shown(fields[9]) + " is not a number of milliseconds >= 0" +
          " beside the PC offset";
    return false;
  }
  record.hasTrueTime = offsetGiven;
  record.timeServer = offsetGiven ? fields[10] : std::string();
  bool known = false;
  for (RateClockState state : {RateClockState::kSynchronised, RateClockState::kUnsynchronised}) {
    if (fields[11] == ClockStateName(state)) {
      record.clockState = state;
      known = true;
    }
  }
  if (!known && !fields[11].empty()) {
    why = "clock state " + Shown(fields[11]) + " is neither synchronised nor unsynchronised";
    return false;
  }
  bool errorGiven = false, maxGiven = false;
  if (!ParseOptionalTenths(fields[12], record.clockErrorTenthsMs, errorGiven) ||
      !ParseOptionalTenths(fields[13], record.clockMaxErrorTenthsMs, maxGiven) ||
      record.clockErrorTenthsMs < 0 || record.clockMaxErrorTenthsMs < 0) {
    why = "clock error " + Shown(fields[12]) + " or " + Shown(fields[13]) +
          " is not a number of milliseconds >= 0";
    return false;
  }
  // Errors without a state say nothing: they are not kept.
  if (!known) record.clockErrorTenthsMs = record.clockMaxErrorTenthsMs = 0;
  return true;
}

// One record line to a record; false with the reason when it is not one.
// `fields` is the caller's buffer, reused from line to line.
bool ParseRecordLine(const std::string& line, std::vector<std::string>& fields, RateRecord& record,
                     std::string& why) {
  if (line.size() > kMaxLineLength) {
    why = "longer than any record";
    return false;
  }
  size_t count = 0;
  if (!SplitCsvLine(line, fields, count, why)) return false;
  if (count != kFieldCount && count != kFieldCount + kClockFieldCount) {
    why = std::to_string(count) + " fields where a record has " + std::to_string(kFieldCount) +
          " or " + std::to_string(kFieldCount + kClockFieldCount);
    return false;
  }
  record = RateRecord{};
  if (!ParseUtcIso(fields[0], record.time)) {
    why = "time " + Shown(fields[0]) + " is not a UTC time like 2026-12-17T04:43:31.123Z";
    return false;
  }
  if (!KindFromName(fields[1], record.kind)) {
    why = "unknown record kind " + Shown(fields[1]);
    return false;
  }
  if (IsRateMark(record)) {
    record.detail = fields[7];
    return true;
  }
  if (!ParseTenths(fields[2], record.offsetTenthsMs)) {
    why = "offset " + Shown(fields[2]) + " is not a number of milliseconds";
    return false;
  }
  if (!ParseTenths(fields[3], record.stdDevTenthsMs) || record.stdDevTenthsMs < 0) {
    why = "standard deviation " + Shown(fields[3]) + " is not a number of milliseconds >= 0";
    return false;
  }
  if (!ParseTenths(fields[4], record.delayTenthsMs)) {
    why = "delay " + Shown(fields[4]) + " is not a number of milliseconds";
    return false;
  }
  if (!ParseCount(fields[5], record.samples)) {
    why = "sample count " + Shown(fields[5]) + " is not a whole number";
    return false;
  }
  record.firmware = fields[6];
  return count == kFieldCount || ParseClockFields(fields, record, why);
}

}  // namespace

RateRecord MakeRateReading(uint64_t utcTime, int64_t offsetUnits, double stdDevMs,
                           int64_t delayUnits, int32_t samples, const std::string& firmware) {
  RateRecord record{};
  record.kind = RateRecordKind::kReading;
  record.time = utcTime;
  // Clamped to what the log can hold, so every line written reads back.
  record.offsetTenthsMs = ClampToLogTenths(RoundUnitsToTenthsMs(offsetUnits));
  record.stdDevTenthsMs = ClampToLogTenths(RoundMsToTenths(stdDevMs));
  if (record.stdDevTenthsMs < 0) record.stdDevTenthsMs = 0;
  record.delayTenthsMs = ClampToLogTenths(RoundUnitsToTenthsMs(delayUnits));
  record.samples = samples < 0 ? 0 : samples;
  record.firmware = firmware;
  return record;
}

void SetRateTrueTime(RateRecord& reading, double pcOffsetMs, double boundMs,
                     const std::string& server) {
  reading.hasTrueTime = true;
  reading.pcOffsetTenthsMs = ClampToLogTenths(RoundMsToTenths(pcOffsetMs));
  reading.pcBoundTenthsMs = ClampToLogTenths(RoundMsToTenths(boundMs));
  if (reading.pcBoundTenthsMs < 0) reading.pcBoundTenthsMs = 0;
  reading.timeServer = server;
}

void SetRateClockState(RateRecord& reading, RateClockState state, double errorMs,
                       double maxErrorMs) {
  reading.clockState = state;
  const auto figure = [](double ms) {
    const int64_t tenths = ClampToLogTenths(RoundMsToTenths(ms));
    return tenths < 0 ? 0 : tenths;
  };
  reading.clockErrorTenthsMs = state == RateClockState::kUnknown ? 0 : figure(errorMs);
  reading.clockMaxErrorTenthsMs = state == RateClockState::kUnknown ? 0 : figure(maxErrorMs);
}

int64_t WatchMinusUtcTenthsMs(const RateRecord& reading) {
  return reading.offsetTenthsMs + reading.pcOffsetTenthsMs;
}

RateRecord MakeRateMark(RateRecordKind kind, uint64_t utcTime, const std::string& detail) {
  RateRecord record{};
  record.kind = kind;
  record.time = utcTime;
  record.detail = detail;
  return record;
}

bool IsRateMark(const RateRecord& record) { return record.kind != RateRecordKind::kReading; }

std::string FormatRateRecord(const RateRecord& record) {
  std::string line = FormatUtcIso(record.time) + "," + KindName(record.kind) + ",";
  if (IsRateMark(record)) {
    line += ",,,,," + CsvField(record.detail);
  } else {
    line += FormatTenths(record.offsetTenthsMs) + "," + FormatTenths(record.stdDevTenthsMs) + "," +
            FormatTenths(record.delayTenthsMs) + "," + std::to_string(record.samples) + "," +
            CsvField(record.firmware) + ",";
    if (record.hasTrueTime || record.clockState != RateClockState::kUnknown) {
      line += "," + (record.hasTrueTime ? FormatTenths(record.pcOffsetTenthsMs) + "," +
                                              FormatTenths(record.pcBoundTenthsMs) + "," +
                                              CsvField(record.timeServer)
                                        : std::string(",,"));
      line += std::string(",") + ClockStateName(record.clockState) + ",";
      if (record.clockState != RateClockState::kUnknown) {
        line += FormatTenths(record.clockErrorTenthsMs) + "," +
                FormatTenths(record.clockMaxErrorTenthsMs);
      } else {
        line += ",";
      }
    }
  }
  return line + "\n";
}

std::string DescribeRateRecord(const RateRecord& record) {
  if (IsRateMark(record)) {
    return std::string("the ") + KindName(record.kind) + " mark of " + FormatUtcIso(record.time);
  }
  return "the reading of " + FormatUtcIso(record.time) + " (offset " +
         FormatTenths(record.offsetTenthsMs) + " ms)";
}

RateLog ParseRateLog(const std::string& text) {
  RateLog log;
  int32_t skipped = 0;
  auto note = [&](int32_t lineNumber, const std::string& what) {
    ++skipped;
    if (skipped <= kMaxRateLogNotes)
      log.notes.push_back("line " + std::to_string(lineNumber) + ": " + what);
  };

  size_t start = ByteOrderMarkLength(text);
  log.records.reserve(RecordRoomFor(text, start));
  bool sawContent = false;
  int32_t lastReading = -1;  // index in log.records of the last reading kept
  // One line and its fields at a time, in buffers reused for every line.
  std::string line;
  std::vector<std::string> fields;
  RateRecord record;
  std::string why;
  for (int32_t lineNumber = 1; start < text.size(); ++lineNumber) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line.assign(text, start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlank(line)) continue;

    const bool first = !sawContent;
    sawContent = true;
    if (IsRateLogHeader(line)) continue;
    if (first) {
      log.notes.push_back("line " + std::to_string(lineNumber) +
                          ": the file does not start with the rate log's header");
    }
    if (!ParseRecordLine(line, fields, record, why)) {
      note(lineNumber, why + " (line skipped)");
      continue;
    }
    // A PC clock stepped back dates a reading before the one logged before
    // it; in the fit it would stretch the span to the wrong time.
    if (!IsRateMark(record) && lastReading >= 0 && record.time < log.records[lastReading].time) {
      const RateRecord& before = log.records[lastReading];
      note(lineNumber, "reading dated " + FormatUtcIso(record.time) +
                           ", before the reading of line " + std::to_string(before.line) + " (" +
                           FormatUtcIso(before.time) + "); left out of the fit");
      continue;
    }
    record.line = lineNumber;
    if (!IsRateMark(record)) lastReading = static_cast<int32_t>(log.records.size());
    log.records.push_back(std::move(record));
  }
  if (skipped > kMaxRateLogNotes) {
    log.notes.push_back("... and " + std::to_string(skipped - kMaxRateLogNotes) +
                        " more lines skipped");
  }
  return log;
}

bool RateLogNeedsHeader(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

bool LooksLikeRateLog(const std::string& text) {
  if (RateLogNeedsHeader(text)) return true;
  size_t start = ByteOrderMarkLength(text);
  start = text.find_first_not_of(" \t\r\n", start);
  if (start == std::string::npos) return true;
  size_t end = text.find_first_of("\r\n", start);
  if (end == std::string::npos) end = text.size();
  return IsRateLogHeader(text.substr(start, end - start));
}
