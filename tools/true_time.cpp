/*
 * Runs the optional time-server session around a tool's run and turns its reading into figures and
 * messages. BeginTrueTime starts the session and hands the frame's pauses to it, and
 * FinishTrueTime takes them back and ends it, so calls go Begin then Finish; Finish without a
 * session returns a reading that is not usable.
 */
#include "tools/true_time.h"

#include <string>

#include "platform/portable/output.h"
#include "sync/frame.h"
#include "zones/clock.h"

bool BeginTrueTime(const ProgramArgs& args) {
  if (args.ntp.empty()) return true;
  NtpServerAddress server;
  std::string why;
  if (!ParseNtpServer(args.ntp, &server, why)) {
    PrintFailure("ntp=%s names no time server: %s\n", args.ntp.c_str(), why.c_str());
    return false;
  }
  NtpSessionBegin(server);
  SetFramePauseTask(NtpSessionUsePause);
  return true;
}

NtpClockReading FinishTrueTime(std::string& why) {
  // The pause task is cleared first, even when no session was begun, so no frame pause feeds a
  // session that is being finished.
  SetFramePauseTask(nullptr);
  if (!NtpSessionActive()) {
    why = "no time server was asked";
    return NtpClockReading();
  }
  return NtpSessionFinish(why);
}

double PcMinusServerMs(const NtpClockReading& reading) { return -reading.offsetMs; }

WatchAgainstUtc WatchAgainstTrueTime(const NtpClockReading& reading, int64_t watchMinusPcUnits,
                                     int64_t averageDelayUnits) {
  const double unitsPerMs = static_cast<double>(kFileTimeUnitsPerMillisecond);
  WatchAgainstUtc result;
  // E.g. watch minus PC 150000 units (15 ms) with offset +2 ms (server ahead) gives 15 - 2 = 13
  // ms.
  result.watchMinusUtcMs = static_cast<double>(watchMinusPcUnits) / unitsPerMs - reading.offsetMs;
  // E.g. a mean round trip of 40000 units (4 ms) adds 2 ms to the server's bound.
  result.boundMs = reading.boundMs + static_cast<double>(averageDelayUnits) / unitsPerMs / 2;
  return result;
}

void PrintPcClockLine(const NtpClockReading& reading) {
  PrintResult("PC clock = %+.1f ms from %s (within %.1f ms; %d of %d replies usable)\n",
              PcMinusServerMs(reading), reading.server.c_str(), reading.boundMs,
              reading.usableReplies, reading.exchanges);
}

std::string NoTrueTimeReason(const NtpClockReading& reading, const std::string& why) {
  // Keeps the server from being named twice when `why` already contains it.
  if (!reading.server.empty() && why.find(reading.server) != std::string::npos) return why;
  return reading.server + ": " + why;
}

void NoteNoTrueTime(const NtpClockReading& reading, const std::string& why) {
  PrintNote("No figure against UTC: %s.\n", NoTrueTimeReason(reading, why).c_str());
}
