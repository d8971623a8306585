/*
 * Connects the rate log on disk to its plot. UpdateRateLog reads the whole log and refuses a file
 * that is not a rate log. It then appends the header if needed plus the record in one write,
 * parses the combined text and rewrites FILE.svg from it. ReportRateLog takes the same read, check
 * and parse path but appends nothing. Both reset their output struct first, so no field survives
 * from an earlier call.
 */
#include "rate/rate_log_file.h"

#include "platform/log_files.h"
#include "rate/rate_fit.h"
#include "rate/rate_plot.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // Splits on either separator, so "logs\\watch.csv" and "logs/watch.csv" both give "watch.csv"; a
  // path with neither is returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NotAFile(const std::string& path, const std::string& kind) {
  return path + " is not a regular file (" + kind + ")";
}

std::string NotARateLog(const std::string& path) {
  return path + " is not a rate log (its first line is not \"" + std::string(kRateLogHeader) +
         "\")";
}

// The plot of `log` written over FILE.svg; false with `why` when it could not be.
bool RedrawPlot(const RateLog& log, const std::string& logPath, const std::string& plotPath,
                std::string& why) {
  std::string reason;
  // The plot is built in memory and handed over in one call, so a failed render or write leaves
  // the previous FILE.svg in place.
  if (ReplaceFileWhole(plotPath, RenderRatePlot(log, BaseName(logPath)), reason) ==
      LogFileResult::kDone)
    return true;
  why = "cannot write the plot " + plotPath + ": " + reason;
  return false;
}

}  // namespace

bool ReadRateLogFile(const std::string& path, std::string& text, std::string& why) {
  std::string reason;
  switch (ReadWholeLogFile(path, static_cast<size_t>(kMaxRateLogBytes), text, reason)) {
    case LogFileResult::kDone:
    // A missing file counts as success, so the first append creates the log.
    case LogFileResult::kMissing: return true;
    case LogFileResult::kNotAFile: why = NotAFile(path, reason); return false;
    case LogFileResult::kTooLarge:
      // Integer division gives whole MiB: 64L * 1024 * 1024 / (1024 * 1024) prints "64".
      why = path + " is larger than " + std::to_string(kMaxRateLogBytes / (1024 * 1024)) +
            " MiB: not a rate log this program reads";
      return false;
    case LogFileResult::kFailed:
    // A partly-appended result cannot come from a read; it shares the generic message with a
    // failed read.
    case LogFileResult::kPartlyAppended: break;
  }
  why = "cannot read " + path + ": " + reason;
  return false;
}

bool CheckRateLogPath(const std::string& logPath, std::string& why) {
  std::string reason;
  switch (CheckLogFilePath(logPath, reason)) {
    case LogFileResult::kDone: return true;
    // The reason names what the path is, giving messages such as "watch.csv is a folder".
    case LogFileResult::kNotAFile: why = logPath + " is " + reason; return false;
    default: why = "cannot write " + logPath + ": " + reason; return false;
  }
}

bool UpdateRateLog(const std::string& logPath, const RateRecord& record, RateLogUpdate& update,
                   std::string& why) {
  update = RateLogUpdate();
  update.plotPath = logPath + ".svg";

  std::string text;
  // The current contents decide whether a line end or a header must precede the record.
  if (!ReadRateLogFile(logPath, text, why)) {
    why += "; nothing was appended";
    return false;
  }
  if (!LooksLikeRateLog(text)) {
    why = NotARateLog(logPath) + "; nothing was appended";
    return false;
  }

  std::string addition;
  // For example, a log ending "...,512.3" with no newline gets "\n" first, so the record starts
  // its own line.
  if (!text.empty() && text.back() != '\n') addition += "\n";
  if (RateLogNeedsHeader(text)) addition += std::string(kRateLogHeader) + "\n";
  addition += FormatRateRecord(record);
  std::string reason;
  const LogFileResult appended = AppendToLogFile(logPath, addition, reason);
  if (appended != LogFileResult::kDone) {
    if (appended == LogFileResult::kNotAFile) {
      why = NotAFile(logPath, reason) + "; nothing was appended";
    } else {
      // A write cut short was taken back (platform/log_files.h) unless the
      // reason says what stays.
      why = "cannot append to " + logPath + ": " + reason +
            (appended == LogFileResult::kFailed ? "; nothing was appended" : "");
    }
    return false;
  }

  // The log as it now stands, from what was read and what was added; the
  // text is let go once read, so that it is not held beside the plot.
  text += addition;
  const RateLog log = ParseRateLog(text);
  // Swapping with an empty string releases the buffer's capacity, which clear() need not do.
  std::string().swap(text);
  for (const std::string& note : log.notes) update.notes.push_back(logPath + ", " + note);
  // After a mark, rateLine stays empty from the reset above.
  if (record.kind == RateRecordKind::kReading) update.rateLine = FormatCurrentRateLine(log.records);

  // `why` is set only if the plot fails; the record is already in the log, so true is returned
  // either way.
  update.plotWritten = RedrawPlot(log, logPath, update.plotPath, why);
  update.summary = "Logged " + DescribeRateRecord(record) + " in " + logPath +
                   (update.plotWritten ? "; the plot is " + update.plotPath : std::string());
  return true;
}

bool ReportRateLog(const std::string& logPath, RateLogReport& report, std::string& why) {
  report = RateLogReport();
  report.plotPath = logPath + ".svg";
  std::string text;
  if (!ReadRateLogFile(logPath, text, why)) return false;
  // A missing file and an empty one both read as empty text, so one message covers both.
  if (text.empty()) {
    why = "there is no rate log in " + logPath + " yet (no such file, or an empty one)";
    return false;
  }
  if (!LooksLikeRateLog(text)) {
    why = NotARateLog(logPath);
    return false;
  }
  const RateLog log = ParseRateLog(text);
  std::string().swap(text);
  for (const std::string& note : log.notes) report.notes.push_back(logPath + ", " + note);
  report.lines = FormatRateReport(log.records);
  int32_t marks = 0;
  for (const RateRecord& record : log.records) marks += IsRateMark(record) ? 1 : 0;
  // Every record is either a mark or a reading; for example, 6 records with 1 mark give "5
  // readings, 1 mark".
  const int32_t readings = static_cast<int32_t>(log.records.size()) - marks;
  report.plotWritten = RedrawPlot(log, logPath, report.plotPath, why);
  // When the plot write fails, summary stays empty and `why` holds the reason.
  if (!report.plotWritten) return true;
  report.summary = "Drew the plot " + report.plotPath + " from " + logPath + " (" +
                   std::to_string(readings) + (readings == 1 ? " reading, " : " readings, ") +
                   std::to_string(marks) + (marks == 1 ? " mark)" : " marks)");
  return true;
}
