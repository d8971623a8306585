/*
 * Converts the 48-byte NTP header to and from its big-endian wire form, each field at a fixed
 * offset. Put32 and Get32 write and read the most significant byte first, and the 64-bit helpers
 * split into two such halves, high half first.
 */
#include "ntp/ntp_packet.h"

namespace {

void Put32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

void Put64(uint8_t* out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value >> 32));
  Put32(out + 4, static_cast<uint32_t>(value));
}

uint32_t Get32(const uint8_t* in) {
  return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
         (static_cast<uint32_t>(in[2]) << 8) | in[3];
}

uint64_t Get64(const uint8_t* in) {
  return (static_cast<uint64_t>(Get32(in)) << 32) | Get32(in + 4);
}

}  // namespace

void EncodeNtpPacket(const NtpPacket& packet, uint8_t out[kNtpPacketBytes]) {
  // Leap takes 2 bits, version 3 and mode 3; the masks keep out-of-range values from spilling into
  // the next field. Version 4 with mode 3 gives 0x23.
  out[0] = static_cast<uint8_t>(((packet.leap & 3) << 6) | ((packet.version & 7) << 3) |
                                (packet.mode & 7));
  out[1] = packet.stratum;
  out[2] = static_cast<uint8_t>(packet.poll);
  out[3] = static_cast<uint8_t>(packet.precision);
  Put32(out + 4, packet.rootDelay);
  Put32(out + 8, packet.rootDispersion);
  Put32(out + 12, packet.referenceId);
  Put64(out + 16, packet.reference);
  Put64(out + 24, packet.origin);
  Put64(out + 32, packet.receive);
  Put64(out + 40, packet.transmit);
}

bool DecodeNtpPacket(const uint8_t* data, size_t length, NtpPacket* out) {
  // On a short datagram `out` is left untouched.
  if (length < kNtpPacketBytes) return false;
  out->leap = data[0] >> 6;
  out->version = (data[0] >> 3) & 7;
  out->mode = data[0] & 7;
  out->stratum = data[1];
  // Poll and precision are signed on the wire: a byte 0xEC reads as -20.
  out->poll = static_cast<int8_t>(data[2]);
  out->precision = static_cast<int8_t>(data[3]);
  out->rootDelay = Get32(data + 4);
  out->rootDispersion = Get32(data + 8);
  out->referenceId = Get32(data + 12);
  out->reference = Get64(data + 16);
  out->origin = Get64(data + 24);
  out->receive = Get64(data + 32);
  out->transmit = Get64(data + 40);
  return true;
}

NtpPacket NtpClientRequest(NtpTimestamp transmit) {
  // Every other field keeps its zero default.
  NtpPacket request;
  request.version = kNtpVersion;
  request.mode = kNtpModeClient;
  request.transmit = transmit;
  return request;
}
