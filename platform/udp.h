// The seam for datagrams: a server's name resolved to an address within a
// time-out, and a UDP socket bound to that one peer (IPv4 or IPv6). Each side
// of the seam implements it (platform/win32/udp.cpp on Winsock 2,
// platform/posix/udp.cpp on BSD sockets); the unit tests link a scripted server
// (tests/fakes/fake_udp.h). Every wait here is bounded and ends early on a stop
// request (platform/portable/stop.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct UdpAddress {
  bool ipv6 = false;
  uint8_t ip[16] = {};  // IPv4 in the first 4 bytes; network order
  uint16_t port = 0;
  // IPv6 zone index: the interface a link-local address (fe80::1%eth0) is
  // reached through; 0 for any other address.
  uint32_t scope = 0;
};

// The first address the system gives for host (a name or a literal) and
// port, waiting at most timeoutMs. False with the reason in why.
bool UdpResolve(const std::string& host, uint16_t port, uint32_t timeoutMs, UdpAddress* out,
                std::string& why);

typedef intptr_t UdpSocket;
constexpr UdpSocket kNoUdpSocket = -1;

// A socket that sends to `to` and receives from it alone; kNoUdpSocket with
// the reason in why when it cannot be made.
UdpSocket UdpOpen(const UdpAddress& to, std::string& why);
bool UdpSend(UdpSocket socket, const uint8_t* data, size_t length);
// What UdpReceive gives when no datagram came.
constexpr int kUdpNoDatagram = -1;  // none within the wait, or a stop was requested
constexpr int kUdpRefused = -2;     // the peer's system answered that nothing listens
                                    // at that port (ICMP port unreachable)
constexpr int kUdpFailed = -3;      // any other error
// Waits up to waitMs for one datagram: its length (0 for an empty datagram;
// the rest of a longer one is dropped), else one of the three above.
int UdpReceive(UdpSocket socket, uint8_t* buffer, size_t capacity, uint32_t waitMs);
void UdpClose(UdpSocket socket);
