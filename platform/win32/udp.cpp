// Win32 side of the datagram seam (platform/udp.h): Winsock 2, started once;
// the name looked up in a thread of its own (the MinGW build has no
// std::thread) that UdpResolve waits for with a bound (platform/name_lookup.h).
#include "platform/udp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "platform/name_lookup.h"
#include "platform/portable/stop.h"
#include "platform/sockets/socket_address.h"

namespace {

// Waits are cut into slices so that a stop request ends them soon.
constexpr DWORD kSliceMs = 50;

bool StartWinsock() {
  static bool started = false;
  if (!started) {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  return started;
}

// Shared by the worker and the caller; the last to let go frees it.
struct Resolution {
  volatile LONG references = 2;
  char host[256] = {};
  int status = 0;
  UdpAddress address;
};

void Release(Resolution* job) {
  if (InterlockedDecrement(&job->references) == 0) delete job;
}

DWORD WINAPI Resolve(LPVOID argument) {
  Resolution* job = static_cast<Resolution*>(argument);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  int status = getaddrinfo(job->host, nullptr, &hints, &found);
  if (status == 0) {
    if (!FirstUdpAddress(found, job->address)) status = EAI_FAMILY;
    freeaddrinfo(found);
  }
  job->status = status;
  Release(job);
  return 0;
}

std::string WinsockError(int code) {
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, sizeof text, nullptr) == 0) {
    return "Winsock error " + std::to_string(code);
  }
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

struct NameLookUp {
  Resolution* job;
  HANDLE worker;
};

NameLookUp* StartNameLookUp(const std::string& host, std::string& why) {
  if (!StartWinsock()) {
    why = "Winsock did not start";
    return nullptr;
  }
  if (host.size() >= sizeof Resolution().host) {
    why = "the name is too long";
    return nullptr;
  }
  Resolution* job = new Resolution;
  std::memcpy(job->host, host.c_str(), host.size() + 1);
  HANDLE worker = CreateThread(nullptr, 0, Resolve, job, 0, nullptr);
  if (worker == nullptr) {
    delete job;
    why = "no thread for the name lookup";
    return nullptr;
  }
  return new NameLookUp{job, worker};
}

bool NameLookUpFinished(NameLookUp* lookUp, uint32_t waitMs) {
  return WaitForSingleObject(lookUp->worker, waitMs) == WAIT_OBJECT_0;
}

bool NameLookUpAddress(NameLookUp* lookUp, UdpAddress& address, std::string& why) {
  if (lookUp->job->status != 0) {
    why = WinsockError(lookUp->job->status);
    return false;
  }
  address = lookUp->job->address;
  return true;
}

void EndNameLookUp(NameLookUp* lookUp) {
  // A worker still running finishes alone and lets go of its part then.
  CloseHandle(lookUp->worker);
  Release(lookUp->job);
  delete lookUp;
}

UdpSocket UdpOpen(const UdpAddress& to, std::string& why) {
  if (!StartWinsock()) {
    why = "Winsock did not start";
    return kNoUdpSocket;
  }
  SOCKET s = socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    why = WinsockError(WSAGetLastError());
    return kNoUdpSocket;
  }
  // Connected: the system drops datagrams from anyone but the server.
  sockaddr_storage address;
  const int length = ToSocketAddress(to, address);
  u_long nonBlocking = 1;
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    why = WinsockError(WSAGetLastError());
    closesocket(s);
    return kNoUdpSocket;
  }
  return static_cast<UdpSocket>(s);
}

bool UdpSend(UdpSocket socket, const uint8_t* data, size_t length) {
  const int sent = send(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(data),
                        static_cast<int>(length), 0);
  return sent == static_cast<int>(length);
}

// The reply's arrival is stamped when recv returns, so any lag in waking up
// shows as an asymmetric path. For the first milliseconds, when a near server's
// reply comes, the socket is polled without blocking; after that, select waits.
constexpr ULONGLONG kPollFirstMs = 50;

namespace {

bool Refusal(int error) { return error == WSAECONNRESET || error == WSAECONNREFUSED; }

// The ICMP port unreachable of the server's system shows on a connected UDP
// socket as WSAECONNRESET from recv. Wine gives WSAECONNREFUSED, and only from
// the recv after the next send: until then recv says WSAEWOULDBLOCK (and select
// sees nothing) while the socket's pending error already holds it.
bool RefusalPending(SOCKET s) {
  int error = 0;
  int length = sizeof error;
  return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
         Refusal(error);
}

// What a failed recv means: 0 (nothing yet: go on waiting) or one of
// UdpReceive's answers.
int ReceiveError(SOCKET s, int error, size_t capacity) {
  if (error == WSAEWOULDBLOCK) return RefusalPending(s) ? kUdpRefused : 0;
  // A longer datagram is cut to the buffer, the rest dropped.
  if (error == WSAEMSGSIZE) return static_cast<int>(capacity);
  if (Refusal(error)) return kUdpRefused;
  return kUdpFailed;
}

}  // namespace

int UdpReceive(UdpSocket socket, uint8_t* buffer, size_t capacity, uint32_t waitMs) {
  const SOCKET s = static_cast<SOCKET>(socket);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG deadline = start + waitMs;
  while (!StopRequested()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return kUdpNoDatagram;
    if (now - start < kPollFirstMs) {
      const int got = recv(s, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
      if (got >= 0) return got;
      const int answer = ReceiveError(s, WSAGetLastError(), capacity);
      if (answer != 0) return answer;
      SwitchToThread();
      continue;
    }
    const ULONGLONG left = deadline - now;
    const DWORD slice = left < kSliceMs ? static_cast<DWORD>(left) : kSliceMs;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval timeout;
    timeout.tv_sec = 0;
    timeout.tv_usec = static_cast<long>(slice) * 1000;
    const int ready = select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR) return kUdpFailed;
    if (ready == 0) {
      if (RefusalPending(s)) return kUdpRefused;
      continue;
    }
    const int got = recv(s, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
    if (got >= 0) return got;
    const int answer = ReceiveError(s, WSAGetLastError(), capacity);
    if (answer != 0) return answer;
  }
  return kUdpNoDatagram;
}

void UdpClose(UdpSocket socket) {
  if (socket != kNoUdpSocket) closesocket(static_cast<SOCKET>(socket));
}
