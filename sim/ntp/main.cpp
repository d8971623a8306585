// orv2ntpsim: a scripted NTP server for the tests and the benchmark. It
// answers client requests on the loopback addresses with its clock shifted
// from the system's by --shift-ms, and with the faults it is told to make.
// Written from the packet layout alone; it shares no code with the client.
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

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr uint64_t kSeconds1900To1970 = 2208988800ull;

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000ll + now.tv_nsec;
}

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Nanoseconds since 1970 to an NTP timestamp (seconds since 1900 modulo 2^32).
uint64_t Stamp(int64_t ns) {
  const int64_t seconds = ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000;
  const uint64_t rest = static_cast<uint64_t>(ns - seconds * 1000000000);
  const uint64_t ntpSeconds = (static_cast<uint64_t>(seconds) + kSeconds1900To1970) & 0xFFFFFFFFull;
  return (ntpSeconds << 32) | ((rest << 32) / 1000000000ull);
}

uint32_t Short(double ms) { return static_cast<uint32_t>(std::llround(ms / 1000.0 * 65536.0)); }

void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void Put64(uint8_t* out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value >> 32));
  Put32(out + 4, static_cast<uint32_t>(value));
}
uint64_t Get64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | in[i];
  return value;
}
uint32_t Letters(const char* code) {
  return (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
         (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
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

// The reply to one request; its length (0: none).
size_t Answer(const NtpSimOptions& options, NtpSimFault fault, const uint8_t* request,
              int64_t receivedNs, uint8_t reply[48]) {
  if (fault == NtpSimFault::kSilent) return 0;
  const int64_t shiftNs = std::llround(options.shiftMs * 1e6);
  uint8_t leap = 0, version = 4, mode = 4;
  uint8_t stratum = static_cast<uint8_t>(options.stratum);
  uint32_t reference = Letters("SIM\0");
  uint32_t dispersion = Short(options.rootDispersionMs);
  uint64_t origin = Get64(request + 40);
  const int clientVersion = (request[0] >> 3) & 7;
  if (clientVersion == 3) version = 3;
  switch (fault) {
    case NtpSimFault::kKissRate:
      stratum = 0;
      reference = Letters("RATE");
      break;
    case NtpSimFault::kKissDeny:
      stratum = 0;
      reference = Letters("DENY");
      break;
    case NtpSimFault::kKissRstr:
      stratum = 0;
      reference = Letters("RSTR");
      break;
    case NtpSimFault::kKissOther:
      stratum = 0;
      reference = Letters("INIT");
      break;
    case NtpSimFault::kStratum0:
      stratum = 0;
      reference = 0;
      break;
    case NtpSimFault::kLeap3: leap = 3; break;
    case NtpSimFault::kStratum16: stratum = 16; break;
    case NtpSimFault::kBadMode: mode = 5; break;
    case NtpSimFault::kBadVersion: version = 2; break;
    case NtpSimFault::kWrongOrigin: origin += 1; break;
    case NtpSimFault::kFarRoot: dispersion = Short(2000); break;
    default: break;
  }
  std::memset(reply, 0, 48);
  reply[0] = static_cast<uint8_t>((leap << 6) | (version << 3) | mode);
  reply[1] = stratum;
  reply[2] = request[2];
  reply[3] = static_cast<uint8_t>(options.precision);
  Put32(reply + 4, Short(options.rootDelayMs));
  Put32(reply + 8, dispersion);
  Put32(reply + 12, reference);
  Put64(reply + 16, Stamp(receivedNs + shiftNs - 1000000000ll));
  Put64(reply + 24, origin);
  Put64(reply + 32, fault == NtpSimFault::kZeroReceive ? 0 : Stamp(receivedNs + shiftNs));
  // The transmit stamp is taken last, just before the hold; or it claims a hold.
  const int64_t transmitNs =
      options.claimsHold ? receivedNs + std::llround(options.claimedHoldMs * 1e6) : NowNs();
  const uint64_t transmit = fault == NtpSimFault::kZeroTransmit ? 0 : Stamp(transmitNs + shiftNs);
  Put64(reply + 40, transmit);
  return fault == NtpSimFault::kTruncated ? options.truncateBytes : 48;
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
  if (options.logPath == "-") {
    log = stdout;
  } else if (!options.logPath.empty()) {
    log = std::fopen(options.logPath.c_str(), "w");
    if (log == nullptr) {
      std::fprintf(stderr, "orv2ntpsim: cannot write %s\n", options.logPath.c_str());
      return 1;
    }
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
      if (!(polled[i].revents & POLLIN)) continue;
      uint8_t request[1024];
      sockaddr_storage from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got = recvfrom(polled[i].fd, request, sizeof request, 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      const int64_t receivedNs = NowNs();
      if (got < 48 || (request[0] & 7) != 3) {
        if (log) std::fprintf(log, "IGNORED %zd bytes on %s\n", got, listeners[i].address.c_str());
        continue;
      }
      ++requests;
      const NtpSimFault fault = NtpSimFaultFor(options, requests);
      uint8_t reply[48];
      const size_t length = Answer(options, fault, request, receivedNs, reply);
      SleepMs(options.holdMs);
      // A datagram that is not the reply comes first: a runt of 4 bytes, or an empty one.
      if (fault == NtpSimFault::kRunt || fault == NtpSimFault::kEmpty) {
        const size_t strayLength = fault == NtpSimFault::kRunt ? 4 : 0;
        sendto(polled[i].fd, reply, strayLength, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
      if (length > 0) {
        sendto(polled[i].fd, reply, length, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
      }
      if (log) {
        std::fprintf(log,
                     "REQUEST %lu on %s fault %s shift-ms %.3f hold-ms %.3f claimed-hold-ms %s "
                     "reply-bytes %zu\n",
                     requests, listeners[i].address.c_str(), NtpSimFaultName(fault),
                     options.shiftMs, options.holdMs,
                     options.claimsHold ? std::to_string(options.claimedHoldMs).c_str() : "-",
                     length);
        std::fflush(log);
      }
    }
  }
  if (log) {
    std::fprintf(log, "EXIT requests %lu\n", requests);
    std::fflush(log);
  }
  for (const Listener& listener : listeners) close(listener.fd);
  return 0;
}
