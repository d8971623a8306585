// orv2ntpsim: a scripted NTP server for the tests and the benchmark. It answers client requests on
// the loopback addresses with its clock shifted from the system's by --shift-ms, and with the
// faults it is told to make. Written from the packet layout alone; it shares no code with the
// client. This file opens the sockets, answers each request (ntp_reply.cpp makes the reply) and
// logs it, until a stop signal or --max-seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ntp_options.h"
#include "ntp_reply.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void SleepMs(double ms) {
  if (ms <= 0) return;
  timespec span;
  span.tv_sec = static_cast<time_t>(ms / 1000);
  span.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
  while (nanosleep(&span, &span) != 0 && errno == EINTR && !g_stop) {
  }
}

struct Listener {
  int fd;
  std::string address;
};

// A socket on address and port (0: the system picks one, and port then holds it). False with the
// reason in why.
bool Listen(const std::string& address, int& port, std::vector<Listener>& listeners,
            std::string& why) {
  sockaddr_storage storage{};
  socklen_t length;
  const bool six = address.find(':') != std::string::npos;
  if (six) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) {
      why = "not an IPv6 address: " + address;
      return false;
    }
    length = sizeof *in6;
  } else {
    sockaddr_in* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1) {
      why = "not an IPv4 address: " + address;
      return false;
    }
    length = sizeof *in4;
  }
  const int fd = socket(six ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = address + ": " + std::strerror(errno);
    return false;
  }
  if (six) {
    const int only = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    why = address + " port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  // The first socket fixes the port the others take.
  if (port == 0) {
    getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    port = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  }
  listeners.push_back({fd, address});
  return true;
}

// Takes one datagram from listener's socket and answers it as the options and its number among
// the requests say, with a log line; one that is no client request is ignored (and logged).
// requests counts the requests so far.
void AnswerDatagram(const NtpSimOptions& options, const Listener& listener, FILE* log,
                    unsigned long& requests) {
  uint8_t request[1024];
  sockaddr_storage from{};
  socklen_t fromLength = sizeof from;
  const ssize_t got = recvfrom(listener.fd, request, sizeof request, 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
  const int64_t receivedNs = SystemNowNs();
  if (got < 48 || (request[0] & 7) != 3) {
    if (log) std::fprintf(log, "IGNORED %zd bytes on %s\n", got, listener.address.c_str());
    return;
  }
  ++requests;
  const NtpSimFault fault = NtpSimFaultFor(options, requests);
  uint8_t reply[48];
  const size_t length = MakeReply(options, fault, request, receivedNs, reply);
  SleepMs(options.holdMs);
  // A datagram that is not the reply comes first: a runt of 4 bytes, or an empty one.
  if (fault == NtpSimFault::kRunt || fault == NtpSimFault::kEmpty) {
    const size_t strayLength = fault == NtpSimFault::kRunt ? 4 : 0;
    sendto(listener.fd, reply, strayLength, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
  if (length > 0) {
    sendto(listener.fd, reply, length, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
  if (log) {
    std::fprintf(log,
                 "REQUEST %lu on %s fault %s shift-ms %.3f hold-ms %.3f claimed-hold-ms %s "
                 "reply-bytes %zu\n",
                 requests, listener.address.c_str(), NtpSimFaultName(fault), options.shiftMs,
                 options.holdMs,
                 options.claimsHold ? std::to_string(options.claimedHoldMs).c_str() : "-", length);
    std::fflush(log);
  }
}

// Written under a temporary name and renamed, so whoever sees the file reads both lines.
bool WriteReady(const std::string& path, int port, std::string& why) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "w");
  bool written = file != nullptr;
  if (written) {
    std::fprintf(file, "%d\n%d\n", static_cast<int>(getpid()), port);
    written = std::fclose(file) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (!written) why = "cannot write " + path;
  return written;
}

// The log: "-" is standard output; none for an empty path.
bool OpenLog(const std::string& path, FILE*& log, std::string& why) {
  if (path == "-") {
    log = stdout;
  } else if (!path.empty()) {
    log = std::fopen(path.c_str(), "w");
    if (log == nullptr) {
      why = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  NtpSimOptions options;
  std::string why;
  if (!ParseNtpSimOptions(argc, argv, options, why)) {
    std::fprintf(stderr, "orv2ntpsim: %s\n", why.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(NtpSimUsage().c_str(), stdout);
    return 0;
  }
  std::vector<std::string> binds = options.binds;
  const bool defaults = binds.empty();
  if (defaults) binds = {"127.0.0.1", "::1"};
  int port = options.port;
  std::vector<Listener> listeners;
  for (const std::string& address : binds) {
    if (!Listen(address, port, listeners, why)) {
      // ::1 is optional among the defaults: a machine may have no IPv6.
      if (defaults && address == "::1" && !listeners.empty()) {
        std::fprintf(stderr, "orv2ntpsim: not answering on %s\n", why.c_str());
        continue;
      }
      std::fprintf(stderr, "orv2ntpsim: cannot answer on %s\n", why.c_str());
      return 1;
    }
  }
  FILE* log = nullptr;
  if (!OpenLog(options.logPath, log, why)) {
    std::fprintf(stderr, "orv2ntpsim: %s\n", why.c_str());
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  if (!options.readyPath.empty() && !WriteReady(options.readyPath, port, why)) {
    std::fprintf(stderr, "orv2ntpsim: %s\n", why.c_str());
    return 1;
  }
  const double end = MonotonicSeconds() + options.maxSeconds;
  unsigned long requests = 0;
  std::vector<pollfd> polled;
  for (const Listener& listener : listeners) polled.push_back({listener.fd, POLLIN, 0});
  while (!g_stop && MonotonicSeconds() < end) {
    if (poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents & POLLIN) AnswerDatagram(options, listeners[i], log, requests);
    }
  }
  if (log) {
    std::fprintf(log, "EXIT requests %lu\n", requests);
    std::fflush(log);
  }
  for (const Listener& listener : listeners) close(listener.fd);
  return 0;
}
