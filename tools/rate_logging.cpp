/*
 * Checks the log= path before the link starts and appends readings and marks to the rate log.
 * Outcomes go to standard error as notes, and the rate line goes to standard output.
 */
#include "tools/rate_logging.h"

#include "platform/clock_state.h"
#include "platform/os.h"
#include "rate/decimal_text.h"
#include "rate/rate_log_file.h"
#include "platform/portable/output.h"

// An empty log= means no log and is accepted.
bool CheckLogArgument(const ProgramArgs& args) {
  if (args.log.empty()) return true;
  std::string why;
  if (CheckRateLogPath(args.log, why)) return true;
  PrintFailure("Argument \"log=%s\" refused: %s.\n", args.log.c_str(), why.c_str());
  return false;
}

// The update's notes are printed even when the append fails, and then only `why` follows.
void AppendToRateLog(const std::string& logPath, const RateRecord& record) {
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(logPath, record, update, why);
  for (const std::string& note : update.notes) PrintNote("%s\n", note.c_str());
  if (!appended) {
    PrintNote("%s\n", why.c_str());
    return;
  }
  if (record.kind == RateRecordKind::kReading &&
      record.clockState == RateClockState::kUnsynchronised) {
    PrintNote("%s; the PC's clock is not synchronised (maximum error %s ms)\n",
              update.summary.c_str(), FormatTenths(record.clockMaxErrorTenthsMs).c_str());
  } else {
    PrintNote("%s\n", update.summary.c_str());
  }
  // Reuses the same `why` that UpdateRateLog filled in.
  if (!update.plotWritten) PrintNote("%s\n", why.c_str());
  if (!update.rateLine.empty()) PrintResult("%s\n", update.rateLine.c_str());
}

void AppendRateMark(const std::string& logPath, RateRecordKind kind, const std::string& detail) {
  // Without log= no mark is made.
  if (logPath.empty()) return;
  AppendToRateLog(logPath, MakeRateMark(kind, OsGetSystemTimeAsFileTime(), detail));
}

std::string UnconfirmedDetail(const std::string& detail) {
  return detail + " (sent, not confirmed)";
}

void AddTrueTime(RateRecord& reading, const NtpClockReading& trueTime) {
  // The NTP offset is passed negated.
  SetRateTrueTime(reading, -trueTime.offsetMs, trueTime.boundMs, trueTime.server);
}

void AddSystemClockState(RateRecord& reading) {
  const SystemClockState state = ReadSystemClockState();
  // An unknown clock state leaves the reading unchanged.
  if (!state.known) return;
  SetRateClockState(
      reading, state.synchronised ? RateClockState::kSynchronised : RateClockState::kUnsynchronised,
      state.estimatedErrorMs, state.maxErrorMs);
}
