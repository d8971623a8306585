#include "tools/rate_logging.h"

#include "platform/os.h"
#include "rate/rate_log_file.h"
#include "platform/portable/output.h"

void AppendToRateLog(const std::string& logPath, const RateRecord& record) {
  const RateLogUpdate update = UpdateRateLog(logPath, record);
  for (const std::string& note : update.notes) PrintNote("%s\n", note.c_str());
  if (!update.appended) {
    PrintNote("%s\n", update.error.c_str());
    return;
  }
  PrintNote("%s\n", update.summary.c_str());
  if (!update.plotWritten) PrintNote("%s\n", update.plotError.c_str());
  if (!update.rateLine.empty()) PrintResult("%s\n", update.rateLine.c_str());
}

void AppendRateMark(const std::string& logPath, RateRecordKind kind, const std::string& detail) {
  if (logPath.empty()) return;
  AppendToRateLog(logPath, MakeRateMark(kind, OsGetSystemTimeAsFileTime(), detail));
}

std::string UnconfirmedDetail(const std::string& detail) {
  return detail + " (sent, not confirmed)";
}
