// The socket addresses both real sides of the seam share: Winsock 2 keeps the
// BSD socket structures and their names, so the core's UdpAddress is read
// from a name look-up's answer and turned into the system's socket address
// here, once for both. Include it after the system's socket headers
// (<netdb.h> and <netinet/in.h> on POSIX, <winsock2.h> and <ws2tcpip.h> on
// Windows); it names none itself, since only platform/win32/ includes
// Windows headers.
#pragma once

#include <cstring>

#include "platform/udp.h"

// The first IPv4 or IPv6 address of a look-up's answer into `address` (its
// port untouched); false when the answer holds neither.
inline bool FirstUdpAddress(const addrinfo* found, UdpAddress& address) {
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      std::memcpy(address.ip, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
      return true;
    }
    if (entry->ai_family == AF_INET6) {
      const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      address.ipv6 = true;
      std::memcpy(address.ip, &in6->sin6_addr, 16);
      address.scope = in6->sin6_scope_id;
      return true;
    }
  }
  return false;
}

// `address` as the system's socket address in `out`; its length.
inline socklen_t ToSocketAddress(const UdpAddress& address, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (address.ipv6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.ip, 16);
    in6->sin6_scope_id = address.scope;
    return sizeof *in6;
  }
  sockaddr_in* in4 = reinterpret_cast<sockaddr_in*>(&out);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(address.port);
  std::memcpy(&in4->sin_addr, address.ip, 4);
  return sizeof *in4;
}
