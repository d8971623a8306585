// The rate log on disk: the one call a tool makes when given `log=FILE`.
//
// The tools reach it through tools/rate_logging.h: AppendToRateLog with
// ORV2GET's reading once it has been printed, AppendRateMark with the mark of
// a write that went out (ORV2SET's clock, ORV2PARAM's HEQ parameters,
// tempoff=). This module prints nothing; AppendToRateLog prints what comes
// back, in this order:
//   each of update.notes    -> standard error (damaged lines, skipped)
//   false returned          -> why on standard error, and no more; the run's
//                              own result stands (the watch was read or set
//                              all the same)
//   update.summary          -> standard error: what went to which file, and
//                              where the plot is
//   !update.plotWritten     -> why on standard error
//   update.rateLine         -> standard output when not empty
//
// The log is only ever appended to (through platform/log_files.h): the
// header when the file is new or empty, then the record, in one write. A
// name that is not a regular file (a FIFO, a terminal, a device) is refused
// without waiting on it, and a file that is not a rate log (its first line
// is not the header) is left untouched; both are reported, so a mistyped
// name cannot spoil another file or hang the program. A log that is a
// symbolic link is followed. A last line left without its line end (a write
// cut short) gets one first, so the new record starts its own line. The
// plot, FILE.svg, is derived from the log and replaced whole: written beside
// it under another name, then renamed over it.
#pragma once

#include <string>
#include <vector>

#include "rate/rate_log.h"

// Logs beyond this size are refused: a rate log grows by about 80 bytes a
// reading, so this is decades of hourly readings.
constexpr long kMaxRateLogBytes = 64L * 1024 * 1024;

struct RateLogUpdate {
  std::vector<std::string> notes;  // "FILE, line 7: ... (line skipped)"
  // After a reading: the rate since the last mark, or when a reading gives
  // one (FormatCurrentRateLine); empty after a mark.
  std::string rateLine;
  bool plotWritten = false;
  std::string plotPath;  // FILE.svg
  // After an append: "Logged the reading of 2026-12-17T04:43:31.123Z (offset
  // 512.3 ms) in FILE; the plot is FILE.svg" (no plot part when it failed).
  std::string summary;
};

// Appends `record` to the log and replaces the plot. False when nothing was
// appended (and no plot written): `why` says why ("cannot append to FILE:
// reason; nothing was appended", or why the file was refused). True once the
// record is in the log; when the plot could not be written after it
// (!update.plotWritten), `why` says why ("cannot write the plot FILE.svg:
// reason").
bool UpdateRateLog(const std::string& logPath, const RateRecord& record, RateLogUpdate& update,
                   std::string& why);

// ORV2GET --report: the log read, its rate stretch by stretch, its plot
// redrawn; nothing is appended and no port is opened.
struct RateLogReport {
  std::vector<std::string> notes;  // "FILE, line 7: ... (line skipped)"
  std::vector<std::string> lines;  // FormatRateReport
  bool plotWritten = false;
  std::string plotPath;  // FILE.svg
  // "Drew the plot FILE.svg from FILE (5 readings, 1 mark)"
  std::string summary;
};

// Reads the log at `logPath` and replaces its plot. False, with `why`, when
// it cannot be read, is missing or empty, or is not a rate log (no plot
// written). True once read; when the plot could not be written after it
// (!report.plotWritten), `why` says why.
bool ReportRateLog(const std::string& logPath, RateLogReport& report, std::string& why);

// Whether `logPath` can take the log, told before a run starts without
// opening or creating anything (CheckLogFilePath): false, with the reason in
// `why`, for a folder ("watch.csv is a folder"), a folder that does not
// exist, or a file or folder that may not be written ("cannot write
// watch.csv: Permission denied").
bool CheckRateLogPath(const std::string& logPath, std::string& why);

// The file's whole text. A missing file reads as empty (true). False, with
// the reason in `why`, when it cannot be read, is not a regular file or is
// larger than kMaxRateLogBytes.
bool ReadRateLogFile(const std::string& path, std::string& text, std::string& why);
