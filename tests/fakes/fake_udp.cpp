#include "fakes/fake_udp.h"

#include <algorithm>
#include <cmath>

#include "fakes/fake_os.h"
#include "platform/portable/stop.h"

namespace {

FakeUdpState g_state;
constexpr UdpSocket kFakeSocket = 7;

// A reply on its way: its bytes and the virtual time it arrives.
struct Pending {
  bool waiting = false;
  std::vector<uint8_t> bytes;
  uint64_t arrivesAt = 0;
};
Pending g_pending;

uint64_t Units(double ms) { return static_cast<uint64_t>(std::llround(ms * kFileTimeUnitsPerMs)); }

// Written here from the packet layout, independently of the client's codec.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void Put64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
  Put32(out, at, static_cast<uint32_t>(value >> 32));
  Put32(out, at + 4, static_cast<uint32_t>(value));
}
uint64_t Get64(const std::vector<uint8_t>& in, size_t at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | in[at + i];
  return value;
}

// File time (100 ns since 1601) to an NTP stamp, seconds modulo 2^32 since 1900.
uint64_t Stamp(int64_t fileTime) {
  const int64_t unitsFrom1601To1900 = 9435484800ll * 10000000ll;
  const int64_t units = fileTime - unitsFrom1601To1900;
  const uint64_t seconds = static_cast<uint64_t>(units / 10000000);
  const uint64_t rest = static_cast<uint64_t>(units % 10000000);
  return (seconds << 32) | ((rest << 32) / 10000000);
}

uint32_t Letters(const char* code) {
  return (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
         (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
}

std::vector<uint8_t> Reply(const std::vector<uint8_t>& request, const FakeNtpReplyPlan& plan,
                           uint64_t sentAt) {
  uint8_t leap = 0, version = g_state.replyVersion, mode = 4, stratum = 2;
  uint32_t referenceId = Letters("FAKE");
  uint32_t rootDispersion = g_state.rootDispersion;
  uint64_t origin = request.size() >= 48 ? Get64(request, 40) : 0;
  const int64_t serverNow = static_cast<int64_t>(sentAt + Units(plan.outboundMs)) +
                            std::llround(g_state.shiftMs * kFileTimeUnitsPerMs);
  const uint64_t received = Stamp(serverNow);
  uint64_t transmit = received;
  switch (plan.fault) {
    case FakeNtpFault::kKissRate: stratum = 0; referenceId = Letters("RATE"); break;
    case FakeNtpFault::kKissDeny: stratum = 0; referenceId = Letters("DENY"); break;
    case FakeNtpFault::kKissRstr: stratum = 0; referenceId = Letters("RSTR"); break;
    case FakeNtpFault::kKissOther: stratum = 0; referenceId = Letters("INIT"); break;
    case FakeNtpFault::kLeap3: leap = 3; break;
    case FakeNtpFault::kStratum16: stratum = 16; break;
    case FakeNtpFault::kBadMode: mode = 5; break;
    case FakeNtpFault::kBadVersion: version = 2; break;
    case FakeNtpFault::kWrongOrigin: origin += 1; break;
    case FakeNtpFault::kZeroTransmit: transmit = 0; break;
    case FakeNtpFault::kFarRoot: rootDispersion = 2u << 16; break;
    default: break;
  }
  std::vector<uint8_t> reply(48, 0);
  reply[0] = static_cast<uint8_t>((leap << 6) | (version << 3) | mode);
  reply[1] = stratum;
  reply[2] = 6;
  reply[3] = static_cast<uint8_t>(-20);
  Put32(reply, 4, g_state.rootDelay);
  Put32(reply, 8, rootDispersion);
  Put32(reply, 12, referenceId);
  Put64(reply, 16, received);
  Put64(reply, 24, origin);
  Put64(reply, 32, received);
  Put64(reply, 40, transmit);
  if (plan.fault == FakeNtpFault::kTruncated) reply.resize(40);
  return reply;
}

}  // namespace

FakeUdpState& FakeUdp() { return g_state; }

void FakeUdpReset() {
  g_state = FakeUdpState();
  g_pending = Pending();
}

bool UdpResolve(const std::string& host, uint16_t port, uint32_t timeoutMs, UdpAddress* out,
                std::string* why) {
  g_state.resolvedHosts.push_back(host);
  OsSleep(std::min(g_state.resolveMs, timeoutMs));
  if (g_state.resolveFails || g_state.resolveMs > timeoutMs) {
    *why = g_state.resolveMs > timeoutMs ? "no answer in time" : g_state.resolveWhy;
    return false;
  }
  *out = UdpAddress();
  out->ip[0] = 127;
  out->ip[3] = 1;
  out->port = port;
  return true;
}

UdpSocket UdpOpen(const UdpAddress& to, std::string* why) {
  if (g_state.openFails) {
    *why = "Address family not supported";
    return kNoUdpSocket;
  }
  g_state.opened.push_back(to);
  return kFakeSocket;
}

bool UdpSend(UdpSocket socket, const uint8_t* data, size_t length) {
  if (socket != kFakeSocket) return false;
  const uint64_t now = FakeOs().now;
  std::vector<uint8_t> request(data, data + length);
  const size_t index = g_state.requests.size();
  g_state.requests.push_back(request);
  g_state.requestTimes.push_back(now);
  const FakeNtpReplyPlan plan = g_state.plans.empty() ? FakeNtpReplyPlan()
                                : g_state.plans[std::min(index, g_state.plans.size() - 1)];
  g_pending = Pending();
  if (plan.fault == FakeNtpFault::kSilent) return true;
  g_pending.waiting = true;
  g_pending.bytes = Reply(request, plan, now);
  g_pending.arrivesAt = now + Units(plan.outboundMs + plan.holdMs + plan.returnMs);
  return true;
}

int UdpReceive(UdpSocket socket, uint8_t* buffer, size_t capacity, uint32_t waitMs) {
  if (socket != kFakeSocket) return -1;
  if (StopRequested()) return 0;
  const uint64_t now = FakeOs().now;
  if (!g_pending.waiting || g_pending.arrivesAt > now + Units(waitMs)) {
    OsSleep(waitMs);
    return 0;
  }
  if (g_pending.arrivesAt > now) FakeOs().now = g_pending.arrivesAt;
  g_pending.waiting = false;
  const size_t length = std::min(capacity, g_pending.bytes.size());
  std::copy(g_pending.bytes.begin(), g_pending.bytes.begin() + static_cast<long>(length), buffer);
  return static_cast<int>(length);
}

void UdpClose(UdpSocket socket) {
  if (socket == kFakeSocket) ++g_state.closes;
}
