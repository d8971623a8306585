// The reply orv2ntpsim makes to one request: an NTP packet on its shifted clock, changed as the
// request's fault says.
#include "ntp_reply.h"

#include <time.h>

#include <cmath>
#include <cstring>

namespace {

// The seconds between the start of the NTP era and the Unix epoch.
constexpr uint64_t kSeconds1900To1970 = 2208988800ull;

// Nanoseconds since 1970 to an NTP timestamp (seconds since 1900 modulo 2^32).
uint64_t Stamp(int64_t ns) {
  // Floor division keeps rest in 0..999999999 for times before 1970: ns = -1 gives seconds -1 and
  // rest 999999999.
  const int64_t seconds = ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000;
  const uint64_t rest = static_cast<uint64_t>(ns - seconds * 1000000000);
  const uint64_t ntpSeconds = (static_cast<uint64_t>(seconds) + kSeconds1900To1970) & 0xFFFFFFFFull;
  // The fraction is rest * 2^32 / 10^9; for example, 500000000 ns gives 0x80000000. rest is below
  // 2^30, so the shift fits in 64 bits.
  return (ntpSeconds << 32) | ((rest << 32) / 1000000000ull);
}

// Milliseconds to NTP short format (16.16 seconds), rounded. For example, 2000 ms gives 0x00020000
// and 1 ms gives 66.
uint32_t Short(double ms) { return static_cast<uint32_t>(std::llround(ms / 1000.0 * 65536.0)); }

void Put32(uint8_t* out, uint32_t value) {
  // Big-endian (network order), as every packet field is written.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void Put64(uint8_t* out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value >> 32));
  Put32(out + 4, static_cast<uint32_t>(value));
}
uint64_t Get64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | in[i];
  return value;
}
uint32_t Letters(const char* code) {
  // Packs four characters big-endian. "SIM\0" puts 0 in the last byte.
  return (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
         (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
}

}  // namespace

int64_t SystemNowNs() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000ll + now.tv_nsec;
}

size_t MakeReply(const NtpSimOptions& options, NtpSimFault fault, const uint8_t* request,
                 int64_t receivedNs, uint8_t reply[48]) {
  // No packet is built; the length 0 makes the caller send no reply.
  if (fault == NtpSimFault::kSilent) return 0;
  const int64_t shiftNs = std::llround(options.shiftMs * 1e6);
  uint8_t leap = 0, version = 4, mode = 4;
  uint8_t stratum = static_cast<uint8_t>(options.stratum);
  uint32_t reference = Letters("SIM\0");
  uint32_t dispersion = Short(options.rootDispersionMs);
  // The origin echoes the request's transmit timestamp (bytes 40..47), which a client matches
  // against what it sent.
  uint64_t origin = Get64(request + 40);
  const int clientVersion = (request[0] >> 3) & 7;
  // A version 3 client gets version 3 back; any other gets 4.
  if (clientVersion == 3) version = 3;
  switch (fault) {
    case NtpSimFault::kKissRate:
      stratum = 0;
      reference = Letters("RATE");
      break;
    case NtpSimFault::kKissDeny:
      stratum = 0;
      reference = Letters("DENY");
      break;
    case NtpSimFault::kKissRstr:
      stratum = 0;
      reference = Letters("RSTR");
      break;
    case NtpSimFault::kKissOther:
      stratum = 0;
      reference = Letters("INIT");
      break;
    case NtpSimFault::kStratum0:
      stratum = 0;
      reference = 0;
      break;
    case NtpSimFault::kLeap3: leap = 3; break;
    case NtpSimFault::kStratum16: stratum = 16; break;
    case NtpSimFault::kBadMode: mode = 5; break;
    case NtpSimFault::kBadVersion: version = 2; break;
    case NtpSimFault::kWrongOrigin: origin += 1; break;
    case NtpSimFault::kFarRoot: dispersion = Short(2000); break;
    default: break;
  }
  std::memset(reply, 0, 48);
  reply[0] = static_cast<uint8_t>((leap << 6) | (version << 3) | mode);
  reply[1] = stratum;
  // The poll interval is copied from the request.
  reply[2] = request[2];
  // Only the low byte of the signed precision goes out, so -20 becomes 0xEC.
  reply[3] = static_cast<uint8_t>(options.precision);
  Put32(reply + 4, Short(options.rootDelayMs));
  Put32(reply + 8, dispersion);
  Put32(reply + 12, reference);
  // The reference time is one second before the receive stamp, on the shifted clock.
  Put64(reply + 16, Stamp(receivedNs + shiftNs - 1000000000ll));
  Put64(reply + 24, origin);
  Put64(reply + 32, fault == NtpSimFault::kZeroReceive ? 0 : Stamp(receivedNs + shiftNs));
  // The transmit stamp is taken last, just before the hold; or it claims a hold.
  const int64_t transmitNs =
      options.claimsHold ? receivedNs + std::llround(options.claimedHoldMs * 1e6) : SystemNowNs();
  const uint64_t transmit = fault == NtpSimFault::kZeroTransmit ? 0 : Stamp(transmitNs + shiftNs);
  Put64(reply + 40, transmit);
  // A truncated reply keeps only the first truncateBytes bytes; the default 40 drops the whole
  // transmit timestamp.
  return fault == NtpSimFault::kTruncated ? options.truncateBytes : 48;
}
