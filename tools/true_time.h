// The tools' side of ntp=HOST[:PORT]: the PC's clock measured against a time
// server in the same run (ntp/ntp_session.h), so that a reading or a setting
// holds against true time (UTC) and not only against the PC.
//
// Signs: every figure printed is "this clock minus the reference", positive
// when this clock is ahead. The session's offset is the other way round
// (server minus PC), so the PC's figure is its negation.
#pragma once

#include <cstdint>
#include <string>

#include "ntp/ntp_session.h"
#include "platform/portable/program_args.h"

// Without ntp= it does nothing and returns true. Otherwise it checks the
// server's name: a bad one is refused on both streams ("ntp=...: why") and
// false is returned, and the tool ends as for an argument refused, nothing
// sent; a good one begins the session and gives the frame's
// pauses to it, and true is returned.
bool BeginTrueTime(const ProgramArgs& args);

// Ends the session (NtpSessionFinish) and takes the task out of the frame's
// pauses; `why` says why a reading is not usable. Without a session: a
// reading that is not usable.
NtpClockReading FinishTrueTime(std::string& why);

// PC minus server in ms: the negated offset.
double PcMinusServerMs(const NtpClockReading& reading);

// The watch against UTC from a reading of the watch against the PC (both in
// 100 ns units): watch minus UTC = watch minus PC minus the offset, with the
// server's bound plus half the reading's mean round trip.
struct WatchAgainstUtc {
  double watchMinusUtcMs;
  double boundMs;
};
WatchAgainstUtc WatchAgainstTrueTime(const NtpClockReading& reading, int64_t watchMinusPcUnits,
                                     int64_t averageDelayUnits);

// "PC clock = +12.3 ms from HOST (within 4.1 ms; 3 of 4 replies usable)\n"
// on standard output.
void PrintPcClockLine(const NtpClockReading& reading);

// Why a reading is not usable (`why`, from FinishTrueTime), naming the
// server: "no usable reply from HOST to 4 requests: ...".
std::string NoTrueTimeReason(const NtpClockReading& reading, const std::string& why);

// When the reading is not usable: a note on standard error saying why there
// is no figure against UTC ("No figure against UTC: <reason>.").
void NoteNoTrueTime(const NtpClockReading& reading, const std::string& why);
