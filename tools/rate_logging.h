// The tools' side of `log=FILE`: one record appended to the watch's rate log
// (rate/rate_log_file.h), and what came of it told to the user. Damaged log
// lines, a log that cannot be written, what was logged where (and where the
// plot is) and a plot that cannot be written are notes on standard error,
// each on a line of its own (PrintNote); the rate since the last mark, when
// there is one, goes to standard output. None of it changes a tool's exit
// status: the watch was read or set all the same. Only a path that cannot
// take the log at all is refused, before the run (CheckLogArgument).
#pragma once

#include <cstdint>
#include <string>

#include "ntp/ntp_session.h"
#include "platform/portable/program_args.h"
#include "rate/rate_log.h"

// Looks at the log= path before the access point is looked for, so that a
// problem a run can know at its start (a folder, a missing folder, no right
// to write) ends it with nothing sent rather than shows only after the run:
// prints "Argument \"log=FILE\" refused: why." (failure message) and returns
// false, and the tool ends as for an argument refused (kGetArgumentRefused,
// kSetArgumentRefused, kParamArgumentRefused). True without log=.
bool CheckLogArgument(const ProgramArgs& args);

// A reading's log line on standard error adds, when the system says its clock
// is not synchronised, "; the PC's clock is not synchronised (maximum error
// N ms)".
void AppendToRateLog(const std::string& logPath, const RateRecord& record);

// A mark stamped with the PC's clock now (UTC). Nothing happens when
// `logPath` is empty.
void AppendRateMark(const std::string& logPath, RateRecordKind kind, const std::string& detail);

// The detail of a mark whose write went out but was not confirmed (the run
// failed after it): the watch may hold the new value or not, so the mark is
// set all the same. A fit across a change would be wrong; a mark too many
// only starts a new segment.
std::string UnconfirmedDetail(const std::string& detail);

// A reading measured against a time server records the PC's offset (PC minus
// server), its bound and the server.
void AddTrueTime(RateRecord& reading, const NtpClockReading& trueTime);

// A reading records the system clock's state when the system says it.
void AddSystemClockState(RateRecord& reading);
