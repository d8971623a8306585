#include "platform/portable/stop.h"

#include <atomic>

namespace {

// Lock-free atomics: safe in a signal handler and across the console control
// handler's thread.
std::atomic<int> g_stopCause{static_cast<int>(StopCause::kNone)};
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal-safe stop request");

}  // namespace

void RequestStop(StopCause cause, int signalNumber) {
  // The signal first, so that whoever sees the cause also sees its signal.
  int noSignal = 0;
  if (signalNumber != 0) g_stopSignal.compare_exchange_strong(noSignal, signalNumber);
  int none = static_cast<int>(StopCause::kNone);
  g_stopCause.compare_exchange_strong(none, static_cast<int>(cause));
}

bool StopRequested() { return g_stopCause.load() != static_cast<int>(StopCause::kNone); }

StopCause StopRequestCause() { return static_cast<StopCause>(g_stopCause.load()); }

int StopSignalNumber() { return g_stopSignal.load(); }

void ClearStopRequest() {
  g_stopSignal = 0;
  g_stopCause = static_cast<int>(StopCause::kNone);
}
