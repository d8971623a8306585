#include "platform/portable/stop.h"

#include <atomic>

namespace {

// Lock-free atomics: safe in a signal handler and across the console control
// handler's thread.
std::atomic<int> stopCause{static_cast<int>(StopCause::kNone)};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal-safe stop request");

}  // namespace

void RequestStop(StopCause cause, int signalNumber) {
  // The signal first, so that whoever sees the cause also sees its signal.
  int noSignal = 0;
  if (signalNumber != 0) stopSignal.compare_exchange_strong(noSignal, signalNumber);
  int none = static_cast<int>(StopCause::kNone);
  stopCause.compare_exchange_strong(none, static_cast<int>(cause));
}

bool StopRequested() { return stopCause.load() != static_cast<int>(StopCause::kNone); }

StopCause StopRequestCause() { return static_cast<StopCause>(stopCause.load()); }

int StopSignalNumber() { return stopSignal.load(); }

void ClearStopRequest() {
  stopSignal = 0;
  stopCause = static_cast<int>(StopCause::kNone);
}
