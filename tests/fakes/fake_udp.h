// Test double for the datagram seam (platform/udp.h): a scripted NTP server
// on the virtual clock of fake_os. A request sent at virtual time t reaches
// the server at t + outboundMs, where its clock reads that time + shiftMs; it
// stamps its reply at once, holds it holdMs, and the reply arrives
// returnMs later. Waiting for a reply advances the virtual clock to its
// arrival, or by the whole wait when none comes in time.
// Call FakeUdpReset() at the start of every test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/udp.h"

enum class FakeNtpFault {
  kNone,
  kSilent,    // no reply
  kKissRate,  // stratum 0, RATE
  kKissDeny,
  kKissRstr,
  kKissOther,  // stratum 0, INIT
  kLeap3,      // leap indicator 3
  kStratum16,
  kBadMode,      // mode 5
  kBadVersion,   // version 2
  kWrongOrigin,  // origin one unit off our transmit stamp
  kZeroTransmit,
  kFarRoot,      // root dispersion 2 s
  kTruncated,    // the first 40 bytes only
  kZeroReceive,  // a receive timestamp of 0
  kRuntFirst,    // a 4-byte datagram arrives just before the reply
  kEmptyFirst,   // an empty datagram arrives just before the reply
  kRefused,      // the server's system answers that nothing listens there
};

struct FakeNtpReplyPlan {
  FakeNtpFault fault = FakeNtpFault::kNone;
  double outboundMs = 1;
  double holdMs = 0;
  double returnMs = 1;
  // The hold the server's stamps claim: its transmit timestamp this much
  // after its receive timestamp, whatever it really held the reply.
  double claimedHoldMs = 0;
};

struct FakeUdpState {
  // The name look-up the real UdpResolve waits for (platform/name_lookup.h):
  // fails with resolveWhy when resolveFails; takes resolveMs of virtual time.
  bool resolveFails = false;
  std::string resolveWhy = "Name or service not known";
  uint32_t resolveMs = 0;
  // Virtual time the wait for a good answer runs past it (a late wake-up).
  uint32_t resolveOverrunMs = 0;
  bool openFails = false;
  double shiftMs = 0;                     // the server's clock minus the virtual clock
  uint32_t rootDelay = 0x0000'0100;       // 16.16 seconds
  uint32_t rootDispersion = 0x0000'0200;  // 16.16 seconds
  uint8_t replyVersion = 4;
  int8_t precision = -20;  // log2 seconds, as the reply declares it
  // The n-th request (from 0) is answered by plans[n], later ones by the last plan
  // (a default plan when there is none).
  std::vector<FakeNtpReplyPlan> plans;

  // What happened.
  std::vector<std::string> resolvedHosts;
  std::vector<UdpAddress> opened;
  int closes = 0;
  std::vector<std::vector<uint8_t>> requests;  // every datagram sent, in order
  std::vector<uint64_t> requestTimes;          // the virtual time each was sent
};

FakeUdpState& FakeUdp();
void FakeUdpReset();
