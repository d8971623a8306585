// ORV2GET --report: the watch's rate from its log, stretch by stretch, and the
// plot redrawn, whenever asked; no port is opened and nothing is appended.
#include <string>

#include "platform/portable/output.h"
#include "rate/rate_log_file.h"
#include "sync/exit_status.h"
#include "tools/tools.h"
#include "tools/unknown_arguments.h"

int RunRateReport(const ProgramArgs& args) {
  if (!CheckToolArguments(ProgramId::kGet, args.given)) return kReportRefused;
  if (args.log.empty()) {
    PrintFailure("--report reads the watch's rate log: name it with log=FILE.\n");
    return kReportRefused;
  }
  RateLogReport report;
  std::string why;
  const bool read = ReportRateLog(args.log, report, why);
  for (const std::string& note : report.notes) PrintNote("%s\n", note.c_str());
  if (!read) {
    PrintFailure("The rate log was not read: %s.\n", why.c_str());
    return kReportRefused;
  }
  for (const std::string& line : report.lines) PrintResult("%s\n", line.c_str());
  if (!report.plotWritten) {
    PrintFailure("The plot was not redrawn: %s.\n", why.c_str());
    return kReportPlotNotWritten;
  }
  PrintNote("%s.\n", report.summary.c_str());
  return kReportDone;
}
