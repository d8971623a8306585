// POSIX side of the datagram seam (platform/udp.h): BSD sockets, and the name
// looked up in a worker thread (platform/name_lookup.h) so that a resolver
// that hangs costs only the time-out.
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

#include "platform/name_lookup.h"
#include "platform/portable/stop.h"
#include "platform/sockets/socket_address.h"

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
};

void* Resolve(void* argument) {
  std::unique_ptr<ResolveTask> task(static_cast<ResolveTask*>(argument));
  const std::shared_ptr<Resolution>& job = task->job;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  int status = getaddrinfo(task->host.c_str(), nullptr, &hints, &found);
  UdpAddress address;
  if (status == 0) {
    if (!FirstUdpAddress(found, address)) status = EAI_FAMILY;
    freeaddrinfo(found);
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  job->status = status;
  job->address = address;
  job->finished = true;
  job->done.notify_all();
  return nullptr;
}

// Waits are cut into slices so that a stop request ends them soon.
constexpr uint32_t kSliceMs = 50;

}  // namespace

struct NameLookUp {
  std::shared_ptr<Resolution> job;
};

NameLookUp* StartNameLookUp(const std::string& host, std::string& why) {
  auto job = std::make_shared<Resolution>();
  pthread_t worker;
  ResolveTask* task = new ResolveTask{job, host};
  // The worker starts with the stop signals blocked (a thread inherits its
  // creator's mask), so they always reach this thread: delivered to the
  // worker, they would not cut short this thread's wait, and a worker left
  // behind in a hung lookup could take the one meant for the next wait.
  sigset_t stopSignals, callerMask;
  sigemptyset(&stopSignals);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stopSignals, signalNumber);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &callerMask);
  const int created = pthread_create(&worker, nullptr, Resolve, task);
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  if (created != 0) {
    delete task;
    why = "no thread for the name lookup";
    return nullptr;
  }
  // Left to finish alone when the caller gives up on it.
  pthread_detach(worker);
  return new NameLookUp{job};
}

bool NameLookUpFinished(NameLookUp* lookUp, uint32_t waitMs) {
  Resolution& job = *lookUp->job;
  std::unique_lock<std::mutex> lock(job.mutex);
  return job.done.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&job] { return job.finished; });
}

bool NameLookUpAddress(NameLookUp* lookUp, UdpAddress& address, std::string& why) {
  Resolution& job = *lookUp->job;
  std::lock_guard<std::mutex> lock(job.mutex);
  if (job.status != 0) {
    why = gai_strerror(job.status);
    return false;
  }
  address = job.address;
  return true;
}

void EndNameLookUp(NameLookUp* lookUp) { delete lookUp; }

UdpSocket UdpOpen(const UdpAddress& to, std::string& why) {
  const int fd = socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    why = std::strerror(errno);
    return kNoUdpSocket;
  }
  // Connected: the system drops datagrams from anyone but the server.
  sockaddr_storage address;
  const socklen_t length = ToSocketAddress(to, address);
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
