// The stop request: asked for by a signal or a console control event, or by
// the serial channel when the device hangs up. The sleeps and the polling
// loops of a run look at it and end early (a serial transfer is short and
// bounded by itself, platform/serial.h), so the run ends through its normal
// failure path, bounded.
#pragma once

enum class StopCause : int {
  kNone = 0,
  kSignal = 1,      // the user asked: Ctrl-C, SIGTERM, SIGHUP, SIGPIPE, a console event
  kDeviceGone = 2,  // the access point's device hung up or disappeared
};

// Safe to call from a signal handler or a console control handler's thread.
// The first cause asked for is kept; the first signal that asked is kept too
// (even after a device that hung up), for ending the program by that signal.
void RequestStop(StopCause cause, int signalNumber = 0);
bool StopRequested();
StopCause StopRequestCause();
int StopSignalNumber();  // 0 when no signal asked

// For tests: forgets a request.
void ClearStopRequest();
