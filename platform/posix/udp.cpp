// POSIX side of the datagram seam (platform/udp.h): BSD sockets, and the name
// resolved in a worker thread so that a resolver that hangs costs only the
// time-out.
#include "platform/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/portable/stop.h"

namespace {

// What the worker and the waiting caller share; whichever lets go last frees it.
struct Resolution {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  UdpAddress address;
};

struct ResolveTask {
  std::shared_ptr<Resolution> job;
  std::string host;
  uint16_t port;
};

void* Resolve(void* argument) {
  std::unique_ptr<ResolveTask> task(static_cast<ResolveTask*>(argument));
  const std::shared_ptr<Resolution>& job = task->job;
  const std::string& host = task->host;
  const uint16_t port = task->port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  UdpAddress address;
  address.port = port;
  if (status == 0) {
    status = EAI_FAMILY;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family == AF_INET) {
        std::memcpy(address.ip, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        status = 0;
        break;
      }
      if (entry->ai_family == AF_INET6) {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
        address.ipv6 = true;
        std::memcpy(address.ip, &in6->sin6_addr, 16);
        address.scope = in6->sin6_scope_id;
        status = 0;
        break;
      }
    }
    freeaddrinfo(found);
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  job->status = status;
  job->address = address;
  job->finished = true;
  job->done.notify_all();
  return nullptr;
}

socklen_t SocketAddress(const UdpAddress& address, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  if (address.ipv6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.ip, 16);
    in6->sin6_scope_id = address.scope;
    return sizeof *in6;
  }
  sockaddr_in* in4 = reinterpret_cast<sockaddr_in*>(out);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(address.port);
  std::memcpy(&in4->sin_addr, address.ip, 4);
  return sizeof *in4;
}

// Waits are cut into slices so that a stop request ends them soon.
constexpr uint32_t kSliceMs = 50;

}  // namespace

bool UdpResolve(const std::string& host, uint16_t port, uint32_t timeoutMs, UdpAddress* out,
                std::string& why) {
  auto job = std::make_shared<Resolution>();
  pthread_t worker;
  ResolveTask* task = new ResolveTask{job, host, port};
  // The worker starts with the stop signals blocked (a thread inherits its
  // creator's mask), so they always reach this thread: delivered to the
  // worker, they would not cut short this thread's wait, and a worker left
  // behind in a hung lookup could take the one meant for the next wait.
  sigset_t stopSignals, callerMask;
  sigemptyset(&stopSignals);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stopSignals, signalNumber);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &callerMask);
  const int created = pthread_create(&worker, nullptr, Resolve, task);
  if (created != 0) {
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    delete task;
    why = "no thread for the name lookup";
    return false;
  }
  // Left to finish alone when the wait below gives up on it.
  pthread_detach(worker);
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  std::unique_lock<std::mutex> lock(job->mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!job->finished && !StopRequested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const auto slice = std::min<std::chrono::steady_clock::duration>(
        deadline - now, std::chrono::milliseconds(kSliceMs));
    job->done.wait_for(lock, slice);
  }
  if (!job->finished) {
    why = StopRequested() ? "stopped" : "no answer within " + std::to_string(timeoutMs) + " ms";
    return false;
  }
  if (job->status != 0) {
    why = gai_strerror(job->status);
    return false;
  }
  *out = job->address;
  return true;
}

UdpSocket UdpOpen(const UdpAddress& to, std::string& why) {
  const int fd = socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    why = std::strerror(errno);
    return kNoUdpSocket;
  }
  // Connected: the system drops datagrams from anyone but the server.
  sockaddr_storage address;
  const socklen_t length = SocketAddress(to, &address);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    why = std::strerror(errno);
    close(fd);
    return kNoUdpSocket;
  }
  return fd;
}

bool UdpSend(UdpSocket socket, const uint8_t* data, size_t length) {
  ssize_t sent;
  do {
    sent = send(static_cast<int>(socket), data, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR && !StopRequested());
  return sent == static_cast<ssize_t>(length);
}

int UdpReceive(UdpSocket socket, uint8_t* buffer, size_t capacity, uint32_t waitMs) {
  const int fd = static_cast<int>(socket);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!StopRequested()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return kUdpNoDatagram;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    if (ready < 0 && errno != EINTR) return kUdpFailed;
    if (ready <= 0) continue;
    // A longer datagram is cut to the buffer, the rest dropped.
    const ssize_t got = recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (got >= 0) return static_cast<int>(got);
    // On a connected socket the ICMP port unreachable of the server's system
    // shows as ECONNREFUSED.
    if (errno == ECONNREFUSED) return kUdpRefused;
    if (errno == EINTR || errno == EAGAIN) continue;
    return kUdpFailed;
  }
  return kUdpNoDatagram;
}

void UdpClose(UdpSocket socket) {
  if (socket != kNoUdpSocket) close(static_cast<int>(socket));
}
