// Where a time reply really arrives: one pass of time samples run like the
// sampling pass (send, 1 ms polls of the buffer status, read), with the PC's
// clock read around every step, so that each candidate receive stamp can be
// compared offline with the moment the watch read its clock (the simulator's
// TRUTH line of the same sample). bench/stamp_choice.py runs it and does that.
//
//   bench_stamp_choice PORT [SAMPLES]       e.g. \\.\COM5 22
//
// Per stored sample, on standard output:
//   stamps <i> <diff at send ms> <send end> <query k-1 start> <query k-1 end>
//          <query k start> <query k end> <read start> <read end> <polls>
// where "diff at send" is watch minus the PC's local time at the send stamp
// (exact, ms) and every other figure is ms after the send stamp; query k is
// the buffer-status query that reported the reply waiting, query k-1 the one
// before it (the send's own figures when k is the first).
// Exit status 0, or 1 when the watch did not answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/rux.h"
#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/startup.h"
#include "sync/requests.h"
#include "zones/clock.h"

namespace {

constexpr double kUnitsPerMs = 10000.0;
constexpr double kHourMs = 3600000.0;

// Watch minus PC local time at file time `at`, in ms, folded into the hour.
double DifferenceAtMs(uint64_t at, const uint8_t* reply, int subSecondPos) {
  OsSystemTime local{};
  OsFileTimeToLocalSystemTime(at, &local);
  uint64_t pcLocal = 0;
  OsSystemTimeToFileTime(&local, &pcLocal);  // whole milliseconds
  const double pcExact = static_cast<double>(pcLocal) + static_cast<double>(at % 10000);
  local.wMinute = reply[2];
  local.wSecond = reply[3];
  local.wMilliseconds = 0;
  uint64_t watchSecond = 0;
  OsSystemTimeToFileTime(&local, &watchSecond);
  const int count = (reply[subSecondPos] | reply[subSecondPos + 1] << 8) & 0x7FFF;
  const double watchExact = static_cast<double>(watchSecond) + count * 1e7 / 32768.0;
  double d = (watchExact - pcExact) / kUnitsPerMs;
  if (d > kHourMs / 2) d -= kHourMs;
  if (d <= -kHourMs / 2) d += kHourMs;
  return d;
}

double Ms(uint64_t t, uint64_t from) {
  return static_cast<double>(FileTimeDiff(t, from)) / kUnitsPerMs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_stamp_choice PORT [SAMPLES]\n");
    return 2;
  }
  const int samples = argc > 2 ? std::atoi(argv[2]) : 22;
  InitProcess();
  OsSetTimingPriority(true);  // measured as the timed exchanges run
  if (!RUX_OpenCOM(argv[1], 115200, 30, false, false)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  RUX_Reset();
  OsSleep(100);
  RUX_SPL_Start();
  OsSleep(100);

  uint8_t reply[kSyncPacketSize] = {};
  RUX_SYNC_ReadBuffer(reply);
  uint16_t status = 1;
  uint8_t request[kSyncPacketSize];
  BuildSimpleRequest(kRequestGetExtra3, request);
  bool ok = SyncExchange(status, request, reply, 4, kTagExtra3) && status == 1;
  const int subSecondPos = SubSecondPosition(reply[kFirmwareKindPos]);

  for (int i = 0; ok && i < samples;) {
    BuildSimpleRequest(kRequestGetTime, request);
    const uint64_t sendStart = OsGetSystemTimeAsFileTime();
    RUX_SYNC_SendPacket(request);
    const uint64_t sendEnd = OsGetSystemTimeAsFileTime();
    uint64_t prevStart = sendStart, prevEnd = sendEnd, lastStart = sendStart, lastEnd = sendEnd;
    int polls = 0;
    bool waiting = false;
    for (; polls < 1500 && !waiting; ++polls) {
      OsSleepEx(1, true);
      prevStart = lastStart;
      prevEnd = lastEnd;
      lastStart = OsGetSystemTimeAsFileTime();
      const bool read = RUX_SYNC_GetBufferStatus(status);
      lastEnd = OsGetSystemTimeAsFileTime();
      waiting = read && status == 1;
    }
    if (!waiting) {
      ok = false;
      break;
    }
    const uint64_t readStart = OsGetSystemTimeAsFileTime();
    ok = RUX_SYNC_ReadBuffer(reply);
    const uint64_t readEnd = OsGetSystemTimeAsFileTime();
    if (!ok || reply[kTimeReplyStatusPos] == kTimeReplyNotASample) continue;
    std::printf("stamps %d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %d\n", i,
                DifferenceAtMs(sendStart, reply, subSecondPos), Ms(sendEnd, sendStart),
                Ms(prevStart, sendStart), Ms(prevEnd, sendStart), Ms(lastStart, sendStart),
                Ms(lastEnd, sendStart), Ms(readStart, sendStart), Ms(readEnd, sendStart), polls);
    ++i;
  }

  BuildSimpleRequest(kRequestEndSync, request);
  RUX_SYNC_SendPacket(request);
  RUX_SPL_Stop();
  RUX_Reset();
  RUX_CloseCOM();
  if (!ok) {
    std::fprintf(stderr, "the watch did not answer\n");
    return 1;
  }
  return 0;
}
