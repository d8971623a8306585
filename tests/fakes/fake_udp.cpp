/*
 * Plays a scripted NTP server behind the datagram and name look-up functions, on the fake_os
 * virtual clock. UdpSend logs each request, picks its plan and drops whatever was still pending
 * for an earlier request. It then queues the new reply, any runt or empty datagram, or a refusal,
 * each with its arrival time. UdpReceive hands the queue out in order and moves the virtual clock
 * forward to each arrival. Reply builds the 48-byte packet from the send time, the plan and the
 * settings in g_state; FakeUdpReset clears those settings together with the queue.
 */
#include "fakes/fake_udp.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "fakes/fake_os.h"
#include "platform/name_lookup.h"
#include "platform/portable/stop.h"

namespace {

FakeUdpState g_state;
// Every successful UdpOpen returns this one handle, and send, receive and close act only on it.
constexpr UdpSocket kFakeSocket = 7;

// A datagram on its way (or the port unreachable answer): its bytes and the
// virtual time it arrives. They arrive in order.
struct Pending {
  std::vector<uint8_t> bytes;
  uint64_t arrivesAt = 0;
  bool refused = false;
};
// Holds at most the datagrams of the latest request, since each UdpSend clears it before queueing.
std::deque<Pending> g_pending;

// Rounds to the nearest file-time unit, so fractional plan times such as 0.5 ms still count.
uint64_t Units(double ms) { return static_cast<uint64_t>(std::llround(ms * kFileTimeUnitsPerMs)); }

// Written here from the packet layout, independently of the client's codec.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  // Big-endian: the most significant byte goes to out[at].
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void Put64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
  Put32(out, at, static_cast<uint32_t>(value >> 32));
  Put32(out, at + 4, static_cast<uint32_t>(value));
}
uint64_t Get64(const std::vector<uint8_t>& in, size_t at) {
  uint64_t value = 0;
  // Reads eight bytes big-endian; the caller must leave at + 8 within the vector, which Reply does
  // by checking for 48 bytes first.
  for (int i = 0; i < 8; ++i) value = (value << 8) | in[at + i];
  return value;
}

// File time (100 ns since 1601) to an NTP stamp, seconds modulo 2^32 since 1900.
uint64_t Stamp(int64_t fileTime) {
  const int64_t unitsFrom1601To1900 = 9435484800ll * 10000000ll;
  const int64_t units = fileTime - unitsFrom1601To1900;
  const uint64_t seconds = static_cast<uint64_t>(units / 10000000);
  const uint64_t rest = static_cast<uint64_t>(units % 10000000);
  // The fraction is rest scaled to 2^32 per second: a file time 1.5 s after 1900 gives seconds 1
  // and rest 5,000,000, so the stamp is 0x00000001'80000000.
  return (seconds << 32) | ((rest << 32) / 10000000);
}

// Packs four characters big-endian, the first in the high byte; code must hold at least four
// characters.
uint32_t Letters(const char* code) {
  return (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
         (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
}

// Stamps receive at sentAt + outboundMs + shiftMs and transmit claimedHoldMs later. It echoes the
// request's transmit stamp (bytes 40-47) as origin, using 0 when the request is shorter than 48
// bytes. The plan's fault then overrides a single field.
std::vector<uint8_t> Reply(const std::vector<uint8_t>& request, const FakeNtpReplyPlan& plan,
                           uint64_t sentAt) {
  uint8_t leap = 0, version = g_state.replyVersion, mode = 4, stratum = 2;
  uint32_t referenceId = Letters("FAKE");
  uint32_t rootDispersion = g_state.rootDispersion;
  uint64_t origin = request.size() >= 48 ? Get64(request, 40) : 0;
  const int64_t serverNow = static_cast<int64_t>(sentAt + Units(plan.outboundMs)) +
                            std::llround(g_state.shiftMs * kFileTimeUnitsPerMs);
  uint64_t received = Stamp(serverNow);
  uint64_t transmit = Stamp(serverNow + std::llround(plan.claimedHoldMs * kFileTimeUnitsPerMs));
  switch (plan.fault) {
    case FakeNtpFault::kKissRate:
      stratum = 0;
      referenceId = Letters("RATE");
      break;
    case FakeNtpFault::kKissDeny:
      stratum = 0;
      referenceId = Letters("DENY");
      break;
    case FakeNtpFault::kKissRstr:
      stratum = 0;
      referenceId = Letters("RSTR");
      break;
    case FakeNtpFault::kKissOther:
      stratum = 0;
      referenceId = Letters("INIT");
      break;
    case FakeNtpFault::kLeap3: leap = 3; break;
    case FakeNtpFault::kStratum16: stratum = 16; break;
    case FakeNtpFault::kBadMode: mode = 5; break;
    case FakeNtpFault::kBadVersion: version = 2; break;
    case FakeNtpFault::kWrongOrigin: origin += 1; break;
    case FakeNtpFault::kZeroTransmit: transmit = 0; break;
    case FakeNtpFault::kZeroReceive: received = 0; break;
    // 2 in the integer half of a 16.16 value, that is 2 s.
    case FakeNtpFault::kFarRoot: rootDispersion = 2u << 16; break;
    default: break;
  }
  std::vector<uint8_t> reply(48, 0);
  reply[0] = static_cast<uint8_t>((leap << 6) | (version << 3) | mode);
  reply[1] = stratum;
  reply[2] = 6;
  reply[3] = static_cast<uint8_t>(g_state.precision);
  Put32(reply, 4, g_state.rootDelay);
  Put32(reply, 8, rootDispersion);
  Put32(reply, 12, referenceId);
  // The reference stamp is the same instant as the receive stamp, taken before any kZeroReceive
  // change.
  Put64(reply, 16, Stamp(serverNow));
  Put64(reply, 24, origin);
  Put64(reply, 32, received);
  Put64(reply, 40, transmit);
  // Cutting to 40 bytes drops the whole transmit stamp at 40-47.
  if (plan.fault == FakeNtpFault::kTruncated) reply.resize(40);
  return reply;
}

}  // namespace

FakeUdpState& FakeUdp() { return g_state; }

void FakeUdpReset() {
  g_state = FakeUdpState();
  g_pending.clear();
}

// The name look-up (platform/name_lookup.h) that the real UdpResolve waits
// for: it answers resolveMs after it starts, and the wait that sees it wakes
// resolveOverrunMs late.
struct NameLookUp {
  uint64_t answersAt;
};

// The caller owns the returned look-up until EndNameLookUp. The host is logged even when the
// address step later fails, and why is never set here.
NameLookUp* StartNameLookUp(const std::string& host, std::string& why) {
  g_state.resolvedHosts.push_back(host);
  return new NameLookUp{FakeOs().now + uint64_t{g_state.resolveMs} * kFileTimeUnitsPerMs};
}

bool NameLookUpFinished(NameLookUp* lookUp, uint32_t waitMs) {
  const uint64_t now = FakeOs().now;
  // Time left is floored to whole ms. A call with 250 ms left and waitMs 100 sleeps 100 and
  // reports false; a call with 50 left sleeps 50 plus resolveOverrunMs and reports true.
  const uint64_t leftMs =
      lookUp->answersAt > now ? (lookUp->answersAt - now) / kFileTimeUnitsPerMs : 0;
  if (leftMs > waitMs) {
    OsSleep(waitMs);
    return false;
  }
  OsSleep(static_cast<uint32_t>(leftMs) + g_state.resolveOverrunMs);
  return true;
}

bool NameLookUpAddress(NameLookUp* lookUp, UdpAddress& address, std::string& why) {
  if (g_state.resolveFails) {
    why = g_state.resolveWhy;
    return false;
  }
  address = UdpAddress();
  address.ip[0] = 127;
  address.ip[3] = 1;
  return true;
}

void EndNameLookUp(NameLookUp* lookUp) { delete lookUp; }

UdpSocket UdpOpen(const UdpAddress& to, std::string& why) {
  if (g_state.openFails) {
    why = "Address family not supported";
    return kNoUdpSocket;
  }
  // Logs the destination and returns the same handle on each success.
  g_state.opened.push_back(to);
  return kFakeSocket;
}

bool UdpSend(UdpSocket socket, const uint8_t* data, size_t length) {
  if (socket != kFakeSocket) return false;
  const uint64_t now = FakeOs().now;
  std::vector<uint8_t> request(data, data + length);
  // index counts the earlier requests, so the first request uses plans[0]. With two plans, the
  // third and later requests use plans[1].
  const size_t index = g_state.requests.size();
  g_state.requests.push_back(request);
  g_state.requestTimes.push_back(now);
  const FakeNtpReplyPlan plan = g_state.plans.empty()
                                    ? FakeNtpReplyPlan()
                                    : g_state.plans[std::min(index, g_state.plans.size() - 1)];
  // Whatever was still on its way for an earlier request is gone with it.
  g_pending.clear();
  // The reply comes after the full round trip including the real hold; claimedHoldMs changes only
  // the stamps.
  const uint64_t arrivesAt = now + Units(plan.outboundMs + plan.holdMs + plan.returnMs);
  switch (plan.fault) {
    // The request is logged but nothing is queued, so each receive waits out its whole time.
    case FakeNtpFault::kSilent: return true;
    case FakeNtpFault::kRefused:
      // A refusal skips the hold and comes back after outboundMs + returnMs.
      g_pending.push_back({{}, now + Units(plan.outboundMs + plan.returnMs), true});
      return true;
    // These share the reply's arrival time but are queued ahead of it, so they are received first.
    case FakeNtpFault::kRuntFirst: g_pending.push_back({{0x24, 0, 0, 0}, arrivesAt, false}); break;
    case FakeNtpFault::kEmptyFirst: g_pending.push_back({{}, arrivesAt, false}); break;
    default: break;
  }
  g_pending.push_back({Reply(request, plan, now), arrivesAt, false});
  return true;
}

int UdpReceive(UdpSocket socket, uint8_t* buffer, size_t capacity, uint32_t waitMs) {
  if (socket != kFakeSocket) return kUdpFailed;
  // A stop request ends the receive at once, without sleeping.
  if (StopRequested()) return kUdpNoDatagram;
  const uint64_t now = FakeOs().now;
  // When the next datagram is not due within waitMs, the whole wait is slept and nothing is
  // returned, even though it would arrive partway through.
  if (g_pending.empty() || g_pending.front().arrivesAt > now + Units(waitMs)) {
    OsSleep(waitMs);
    return kUdpNoDatagram;
  }
  const Pending next = g_pending.front();
  g_pending.pop_front();
  // The clock moves only forward, to the arrival time; a datagram already due leaves it as it is.
  if (next.arrivesAt > now) FakeOs().now = next.arrivesAt;
  if (next.refused) return kUdpRefused;
  // A datagram longer than capacity is cut to capacity and the rest is lost; the return value is
  // the copied length.
  const size_t length = std::min(capacity, next.bytes.size());
  std::copy(next.bytes.begin(), next.bytes.begin() + static_cast<long>(length), buffer);
  return static_cast<int>(length);
}

void UdpClose(UdpSocket socket) {
  // Closes of other handles are not counted.
  if (socket == kFakeSocket) ++g_state.closes;
}
