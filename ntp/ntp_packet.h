// The 48-byte NTP packet header (big-endian on the wire) and the client's request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntp/ntp_timestamp.h"

constexpr size_t kNtpPacketBytes = 48;
constexpr uint8_t kNtpModeClient = 3;
constexpr uint8_t kNtpModeServer = 4;
constexpr uint8_t kNtpVersion = 4;

struct NtpPacket {
  uint8_t leap = 0;  // leap indicator, 3: the clock is not synchronised
  uint8_t version = 0;
  uint8_t mode = 0;
  uint8_t stratum = 0;  // 0: kiss-o'-death, 16: unsynchronised
  int8_t poll = 0;
  int8_t precision = 0;
  uint32_t rootDelay = 0;       // 16.16 seconds
  uint32_t rootDispersion = 0;  // 16.16 seconds
  uint32_t referenceId = 0;     // with stratum 0, the kiss code's four ASCII letters
  NtpTimestamp reference = 0;
  NtpTimestamp origin = 0;
  NtpTimestamp receive = 0;
  NtpTimestamp transmit = 0;
};

void EncodeNtpPacket(const NtpPacket& packet, uint8_t out[kNtpPacketBytes]);
// False when fewer than 48 bytes came; bytes beyond the header (extension
// fields, a key identifier and digest) are ignored.
bool DecodeNtpPacket(const uint8_t* data, size_t length, NtpPacket* out);
// Mode 3, version 4, every field zero but the transmit timestamp.
NtpPacket NtpClientRequest(NtpTimestamp transmit);
