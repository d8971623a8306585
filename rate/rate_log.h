// The rate log: a CSV file of the watch's readings and of the marks where
// its offset or rate was changed on purpose, one record a line.
//
//   time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail,pc_offset_ms,...
//   2026-12-17T04:43:31.123Z,reading,512.3,0.4,4.1,18,standard,
//   2026-12-18T09:00:02.500Z,clock-set,,,,,,set to the PC's local time
//   2026-12-18T09:05:10.000Z,params,,,,,,"heq_a=12, heq_b=-3, heq_c=0, ..., T2_a5=0"
//
// time    UTC, ISO 8601 with milliseconds; for a reading the time of its
//         first counted sample (read in the other UTC forms too, see
//         ParseUtcIso)
// kind    "reading" (ORV2GET), "clock-set" (ORV2SET), "params" (ORV2PARAM),
//         "tempoff" (ORV2SET tempoff=)
// offset_ms, stddev_ms, delay_ms
//         watch minus PC, the spread of the samples and their mean round
//         trip, in ms with one decimal; empty on a mark
// samples the samples that entered the figures; empty on a mark
// firmware the watch's firmware kind
// detail  what a mark wrote: the time the clock was set to, every HEQ
//         field as key=value, or tempoff=N; with " (sent, not confirmed)"
//         when the watch did not confirm the write
//
// A reading that knows more about the PC's clock carries six more fields at
// the end; the header names all fourteen, and a record without them has only
// its first eight (so logs begun by the first release, whose header names
// eight, go on with both kinds of line):
//   pc_offset_ms, pc_bound_ms, time_server
//         the PC's clock minus a time server's (ntp=) and its error bound,
//         in ms with one decimal, and the server as the user named it;
//         empty when no server answered
//   clock, clock_error_ms, clock_max_error_ms
//         the system clock's own state as its kernel keeps it:
//         "synchronised" or "unsynchronised", with the estimated and the
//         maximum error; empty where the system does not say
// watch minus UTC is then offset_ms + pc_offset_ms.
// Text fields are quoted as CSV when they hold a comma or a quote; line
// breaks in them become spaces, so a record is always exactly one line.
//
// The parser is a function of the file's text: any bytes give a defined
// result, a line it cannot read is skipped with a note naming its number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The header line written to a new log, naming all fourteen fields, without
// its "\n"; a log that starts with the eight-name header of the first
// release is read and appended to all the same (its header stays).
extern const char kRateLogHeader[];
extern const char kRateLogEightFieldHeader[];

enum class RateRecordKind {
  kReading,
  kClockSet,                  // the clock was set: the offset changes
  kParametersWritten,         // HEQ parameters written: the rate changes
  kTemperatureOffsetWritten,  // the temperature offset written: the rate changes
};

// What the system says of its own clock.
enum class RateClockState { kUnknown, kSynchronised, kUnsynchronised };

struct RateRecord {
  RateRecordKind kind;
  uint64_t time;           // UTC file time (100 ns since 1601); ms resolution in the log
  int64_t offsetTenthsMs;  // readings: watch minus PC, 0.1 ms
  int64_t stdDevTenthsMs;
  int64_t delayTenthsMs;
  int32_t samples;
  std::string firmware;  // readings
  std::string detail;    // marks
  // Readings measured against a time server: PC minus server, and its bound.
  bool hasTrueTime;
  int64_t pcOffsetTenthsMs;
  int64_t pcBoundTenthsMs;
  std::string timeServer;
  // Readings: the system clock's state, with its errors when known.
  RateClockState clockState;
  int64_t clockErrorTenthsMs;
  int64_t clockMaxErrorTenthsMs;
  int32_t line;  // 1-based line it was read from; 0 when built in memory
};

// A reading from the accuracy reader's figures: the offset and the delay in
// 100 ns units, the standard deviation in ms; each rounded half away from
// zero to 0.1 ms and kept within what the log holds (+/-999999999999.9 ms;
// a negative deviation or count becomes 0), so every line written reads
// back.
RateRecord MakeRateReading(uint64_t utcTime, int64_t offsetUnits, double stdDevMs,
                           int64_t delayUnits, int32_t samples, const std::string& firmware);
// The PC's offset against a time server (PC minus server) and its bound, in
// ms, rounded and clamped as the reading's figures are.
void SetRateTrueTime(RateRecord& reading, double pcOffsetMs, double boundMs,
                     const std::string& server);
// The system clock's state and its estimated and maximum errors in ms.
void SetRateClockState(RateRecord& reading, RateClockState state, double errorMs,
                       double maxErrorMs);
// Watch minus UTC in tenths of a ms, for a reading with a time server's figure.
int64_t WatchMinusUtcTenthsMs(const RateRecord& reading);

// A mark: any kind but kReading, with what was written.
RateRecord MakeRateMark(RateRecordKind kind, uint64_t utcTime, const std::string& detail);

// True for the marks: records after which the offset or the rate may differ.
bool IsRateMark(const RateRecord& record);

// The record as one log line, "\n" included.
std::string FormatRateRecord(const RateRecord& record);

// The record in words, for telling the user what was logged:
//   "the reading of 2026-12-17T04:43:31.123Z (offset 512.3 ms)"
//   "the clock-set mark of 2026-12-18T09:00:02.500Z"
std::string DescribeRateRecord(const RateRecord& record);

struct RateLog {
  std::vector<RateRecord> records;  // in file order
  std::vector<std::string> notes;   // "line 7: ... (line skipped)", at most kMaxRateLogNotes + 2
};

// Notes beyond this many are summed up in one last note, so that a foreign
// file named by mistake does not flood the console.
constexpr int32_t kMaxRateLogNotes = 20;

// The whole log's text. Accepts LF or CRLF line ends, a UTF-8 byte order
// mark, the header on any line (logs joined end to end), blank lines, and a
// last line without its line end. A file whose first line is not the header
// is read all the same, with a note. A reading dated before the last reading
// kept (a PC clock stepped back) is left out, with a note.
RateLog ParseRateLog(const std::string& text);

// True when `text` is empty, holds only blank space, or starts with either
// header line (after a byte order mark and blank lines): the log may be
// appended to (a new or empty file needs the header first, see
// RateLogNeedsHeader).
bool LooksLikeRateLog(const std::string& text);
bool RateLogNeedsHeader(const std::string& text);
