// Runs one NTP session against a server and prints its reading, for the
// interoperation tests and the benchmark; built for Windows (under Wine,
// through Winsock) and natively from this one source (tests/e2e/both/test_ntp.py
// runs it on each build).
//
//   ntpprobe SERVER [REPLY_WAIT_MS SPACING_MS]
//
// Like a tool run with long pauses, it makes the 4 exchanges of a session,
// SPACING_MS apart (default 1000 and 2000 ms), and the least delayed reply counts.
//
// Prints one line "usable=<0|1> offset_ms=.. delay_ms=.. bound_ms=..
// replies=N exchanges=N" and, when nothing was usable, "why=..." on a second
// line. Exits 0 with a usable reading, 1 without, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ntp/ntp_session.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: ntpprobe SERVER [REPLY_WAIT_MS SPACING_MS]\n");
    return 2;
  }
  NtpServerAddress server;
  std::string why;
  if (!ParseNtpServer(argv[1], &server, why)) {
    std::fprintf(stderr, "ntpprobe: %s\n", why.c_str());
    return 2;
  }
  uint32_t spacingMs = 2000;
  if (argc == 4) {
    spacingMs = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    NtpSessionSetPacing(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), spacingMs);
  }
  NtpSessionBegin(server);
  for (int pause = 0; pause < 4; ++pause) {
    NtpSessionUsePause(5000);
    OsSleep(spacingMs + 10);
  }
  const NtpClockReading reading = NtpSessionFinish(why);
  std::printf("usable=%d offset_ms=%.4f delay_ms=%.4f bound_ms=%.4f replies=%d exchanges=%d\n",
              reading.usable ? 1 : 0, reading.offsetMs, reading.delayMs, reading.boundMs,
              reading.usableReplies, reading.exchanges);
  if (!reading.usable) std::printf("why=%s\n", why.c_str());
  std::fflush(stdout);
  return reading.usable ? 0 : 1;
}
