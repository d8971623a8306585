// Every exit status of the four programs, named once: a tool returns these
// names, the frame its shared ones and each tool's initial result, and the
// help lists each program's table below as it stands (tools/help.cpp). The
// manual pages are made from the help; tests hold them and the README's table
// of statuses to it.
//
// A negative status N shows in a shell as 256+N (-1 as 255).
#pragma once

#include <cstdint>

// One status as the help lists it: its value and what it means, one
// paragraph (the help wraps it).
struct ExitStatusRow {
  int32_t status;
  const char* meaning;
};

// ---- Shared by the frame (sync/frame.h)

// Every tool's status for a run that did its work: the frame follows any
// other result with its note on a watch that never answered.
constexpr int32_t kResultDone = 0;
constexpr int32_t kResultCommunicationError = -1;  // "Communication error!\n" at the final test
constexpr int32_t kResultRedirectRefused = -100;   // "Redirecting output not allowed\n"
// A run the user stopped (a signal, a console event). No program exits with
// it: the process then ends by that signal (FinishProcess), so this status
// shows only where the tool runs without the program around it.
constexpr int32_t kResultInterrupted = -130;

// --help, -h, /?, --version or -V: the text printed, nothing opened.
constexpr int32_t kRequestAnswered = 0;

// What each program's status for an access point that is not reached means.
constexpr const char kNoAccessPointMeaning[] =
    "access point not found, its port not opened or its link not started";

// ---- ORV2GET, the accuracy reader

constexpr int32_t kGetDone = kResultDone;
constexpr int32_t kGetCommunicationError = kResultCommunicationError;
constexpr int32_t kGetNoAccessPoint = -2;
constexpr int32_t kGetArgumentRefused = -6;  // an argument refused before the run

inline constexpr ExitStatusRow kGetExitStatuses[] = {
    {kGetDone, "done"},
    {kGetCommunicationError,
     "communication error, or no usable time sample, or time samples that do not agree"},
    {kGetNoAccessPoint, kNoAccessPointMeaning},
    {kGetArgumentRefused,
     "the ntp= value names no server, the log= FILE cannot be written (a folder, a missing "
     "folder, no permission), or an argument looks like a mistyped name (nothing sent)"},
};

// ---- ORV2GET --report, the rate log's report (no port opened)

constexpr int32_t kReportDone = 0;
constexpr int32_t kReportPlotNotWritten = -1;  // the rate lines stand
constexpr int32_t kReportRefused = -6;         // nothing read, nothing drawn

inline constexpr ExitStatusRow kReportExitStatuses[] = {
    {kReportDone, "done: the rate printed and FILE.svg drawn"},
    {kReportPlotNotWritten, "the plot FILE.svg could not be written (the rate stands)"},
    {kReportRefused,
     "no log= FILE given, or it holds no rate log, cannot be read, or an argument looks like a "
     "mistyped name (nothing drawn)"},
};

// ---- ORV2SET, the time, zone and DST setter

constexpr int32_t kSetDone = kResultDone;  // the third pass found the watch where it was aimed
// 0x43 not answered, or a pass ended early (the watch stopped answering, or its
// samples did not agree); after a set the clock may have been set.
constexpr int32_t kSetWatchSilent = -1;
constexpr int32_t kSetNoAccessPoint = -2;
constexpr int32_t kSetArgumentRefused = -6;  // an argument or its value refused; nothing sent
// After a set, a pass measured the watch more than 2 s off (after the first
// set) or more than 100 ms from the +25 ms aimed at (the third pass), or found
// no usable sample in its replies.
constexpr int32_t kSetNotTaken = -7;
// ntp= was given and the time server gave no usable reply: the user asked for
// true time, so no time was sent.
constexpr int32_t kSetNoTrueTime = -8;

inline constexpr ExitStatusRow kSetExitStatuses[] = {
    {kSetDone, "done: the third pass found the watch within 100 ms of the +25 ms aimed at"},
    {kSetWatchSilent, "the watch did not answer, or a pass ended early"},
    {kSetNoAccessPoint, kNoAccessPointMeaning},
    {kSetArgumentRefused,
     "an argument refused (not known, or its value), or the log= FILE cannot be written "
     "(nothing sent)"},
    {kSetNotTaken, "the watch did not take the time"},
    {kSetNoTrueTime, "ntp= given and the server gave no usable time (no time sent)"},
};

// ---- ORV2SET with tempoff=, the temperature offset routine

constexpr int32_t kTempoffDone = kResultDone;
constexpr int32_t kTempoffCommunicationError = kResultCommunicationError;
constexpr int32_t kTempoffNoAccessPoint = -3;
constexpr int32_t kTempoffNotTaken = -4;    // read-back failed, or holds another value
constexpr int32_t kTempoffNotWritten = -5;  // a read before the write failed
constexpr int32_t kTempoffArgumentRefused = kSetArgumentRefused;  // refused before it runs
constexpr int32_t kTempoffRedirectRefused = kResultRedirectRefused;

inline constexpr ExitStatusRow kTempoffExitStatuses[] = {
    {kTempoffDone, "done"},
    {kTempoffCommunicationError, "communication error"},
    {kTempoffNoAccessPoint, kNoAccessPointMeaning},
    {kTempoffNotTaken, "the new offset did not read back"},
    {kTempoffNotWritten, "a read before the write failed (nothing written)"},
    {kTempoffArgumentRefused,
     "an argument refused (not known, or the value), or the log= FILE cannot be written "
     "(nothing sent)"},
    {kTempoffRedirectRefused, "standard output redirected"},
};

// ---- ORV2PARAM, the HEQ parameter tool

constexpr int32_t kParamDone = kResultDone;  // done, or the user said no
constexpr int32_t kParamWatchSilent = -1;    // the watch did not answer the reads
constexpr int32_t kParamNoAccessPoint = -2;
constexpr int32_t kParamIniFile = -3;  // no INI file, none of its parameters, or a value refused
constexpr int32_t kParamArgumentRefused = -6;  // log= cannot take the log, or a mistyped name
constexpr int32_t kParamNotVerified = -40;     // a written block did not read back as written
constexpr int32_t kParamFlashRefused = -41;    // the access point refused the flash store
constexpr int32_t kParamResetRefused = -42;    // the access point refused the watch's reset
constexpr int32_t kParamRedirectRefused = kResultRedirectRefused;

inline constexpr ExitStatusRow kParamExitStatuses[] = {
    {kParamDone, "done, or the user said no"},
    {kParamWatchSilent, "the watch did not answer"},
    {kParamNoAccessPoint, kNoAccessPointMeaning},
    {kParamIniFile,
     "no INI file, a file without [heq_info] or without any of its eight keys, or a value "
     "refused (nothing sent)"},
    {kParamArgumentRefused,
     "the log= FILE cannot be written (a folder, a missing folder, no permission), or an "
     "argument looks like a mistyped name (nothing sent)"},
    {kParamNotVerified, "a written block did not read back as written"},
    {kParamFlashRefused,
     "the access point refused the flash store (the values are lost at the watch's next "
     "reset)"},
    {kParamResetRefused, "the access point refused the watch's reset"},
    {kParamRedirectRefused, "standard output redirected"},
};

// ---- ORV2DUMP, the memory dump

constexpr int32_t kDumpDone = kResultDone;
constexpr int32_t kDumpIncomplete = -1;  // a group of lines still missing after four sends
constexpr int32_t kDumpNoAccessPoint = -2;
constexpr int32_t kDumpArgumentRefused = -6;  // a mistyped name; nothing sent

inline constexpr ExitStatusRow kDumpExitStatuses[] = {
    {kDumpDone, "complete dump"},
    {kDumpIncomplete, "dump incomplete"},
    {kDumpNoAccessPoint, kNoAccessPointMeaning},
    {kDumpArgumentRefused, "an argument looks like a mistyped name (nothing sent)"},
};
