// The NTP client on real sockets against the scripted server (orv2ntpsim) on
// the loopback addresses: the figures it measures and every fault it meets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ntp/ntp_session.h"
#include "platform/portable/stop.h"
#include "platform/udp.h"
#include "unit/temp_folder.h"

namespace {

// One scripted server for a test, stopped when it goes out of scope.
class ScriptedServer {
 public:
  explicit ScriptedServer(const std::vector<std::string>& options) {
    const std::string ready = folder_.File("ready");
    std::vector<std::string> args = {ORV_NTP_SIM, "--ready", ready, "--max-seconds", "120"};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // A generous bound for a loaded machine; the test fails on port 0 if it passes.
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream in(ready);
      int pid = 0;
      if (in >> pid >> port_) break;
      port_ = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ScriptedServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// `why` says why the reading is not usable.
NtpClockReading Measure(const std::string& server, std::string& why) {
  NtpServerAddress address;
  EXPECT_TRUE(ParseNtpServer(server, &address, why)) << why;
  NtpSessionBegin(address);
  // As a tool run does: an exchange in each long pause (the pacing below spaces
  // them), then the rest at the end. Of up to 4 replies the least delayed
  // counts, which keeps a busy machine's scheduling out of the offset.
  for (int pause = 0; pause < 4; ++pause) {
    NtpSessionUsePause(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  return NtpSessionFinish(why);
}

class NtpSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStopRequest();
    NtpSessionReset();
    // Short waits keep the faults' runs short; the rules are the same.
    NtpSessionSetPacing(300, 100);
  }
  void TearDown() override {
    NtpSessionReset();
    NtpSessionSetPacing(1000, 2000);
  }
};

// The case that names the server "localhost" needs the system to resolve that
// name, which it does from /etc/hosts; a root made without an installer (a
// minimal mmdebstrap root) has none.
std::string NameNote(const std::string& server) {
  return server.rfind("localhost:", 0) == 0
             ? "\n(this case resolves the name localhost: the system must know it, from the "
               "127.0.0.1 and ::1 lines of /etc/hosts that an installer writes)"
             : "";
}

TEST_F(NtpSockets, MeasuresTheShiftedServerOverIpv4AndIpv6) {
  for (const char* shift : {"500", "-250"}) {
    ScriptedServer server({"--shift-ms", shift});
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    for (const std::string& text : {"127.0.0.1:" + port, "[::1]:" + port, "localhost:" + port}) {
      std::string why;
      const NtpClockReading reading = Measure(text, why);
      ASSERT_TRUE(reading.usable) << text << ": " << why << NameNote(text);
      // Within 1 ms; on a busy machine one way of the loopback can take longer,
      // and then within the bound, which covers any asymmetry.
      EXPECT_LE(std::fabs(reading.offsetMs - std::stod(shift)), std::max(1.0, reading.boundMs))
          << text;
      EXPECT_LT(reading.delayMs, 50.0) << text;
      EXPECT_GE(reading.boundMs, reading.delayMs / 2) << text;
      EXPECT_EQ(reading.server, text);
      EXPECT_EQ(reading.exchanges, 4);
    }
  }
}

TEST_F(NtpSockets, AHeldReplyShowsInTheDelayAndHalfOfItInTheOffset) {
  ScriptedServer server({"--shift-ms", "100", "--hold-ms", "60"});
  ASSERT_NE(server.port(), 0);
  std::string why;
  const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(server.port()), why);
  ASSERT_TRUE(reading.usable) << why;
  // Half the hold (at least 30 ms: a busy machine only sleeps longer) is missing.
  EXPECT_LT(reading.offsetMs, 71.0);
  EXPECT_GE(reading.delayMs, 59.0);
  EXPECT_LE(std::fabs(reading.offsetMs - 100.0), reading.boundMs);
}

TEST_F(NtpSockets, EveryFaultOfTheServerGivesNoFigureAndItsReason) {
  const struct {
    const char* fault;
    int requests;
    const char* why;
  } kCases[] = {
      {"silent", 4, "no reply within"},
      {"kod-rate", 1, "kiss-o'-death RATE"},
      {"kod-deny", 1, "kiss-o'-death DENY"},
      {"kod-rstr", 1, "kiss-o'-death RSTR"},
      {"kod-other", 4, "kiss-o'-death INIT"},
      {"stratum0", 4, "stratum 0"},
      {"li3", 4, "leap indicator 3"},
      {"stratum16", 4, "stratum 16"},
      {"bad-mode", 4, "mode 5"},
      {"bad-version", 4, "version 2"},
      {"wrong-origin", 4, "origin timestamp"},
      {"zero-transmit", 4, "without a transmit timestamp"},
      {"far-root", 4, "root distance"},
      {"truncated", 4, "truncated reply (40 bytes of 48)"},
      {"zero-receive", 4, "without a receive timestamp"},
  };
  for (const auto& c : kCases) {
    ScriptedServer server({"--fault", c.fault});
    ASSERT_NE(server.port(), 0) << c.fault;
    std::string why;
    const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(server.port()), why);
    EXPECT_FALSE(reading.usable) << c.fault;
    EXPECT_EQ(reading.exchanges, c.requests) << c.fault;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.fault << ": " << why;
  }
}

TEST_F(NtpSockets, AFaultyFirstReplyIsFollowedByAGoodOne) {
  ScriptedServer server({"--shift-ms", "-250", "--fault", "li3@1"});
  ASSERT_NE(server.port(), 0);
  std::string why;
  const NtpClockReading reading = Measure("[::1]:" + std::to_string(server.port()), why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_EQ(reading.exchanges, 4);
  EXPECT_EQ(reading.usableReplies, 3);
  EXPECT_LE(std::fabs(reading.offsetMs + 250.0), std::max(1.0, reading.boundMs));
}

TEST_F(NtpSockets, AServerClaimingAHoldItCannotHaveHadIsRefusedByName) {
  const struct {
    const char* claimedHoldMs;
    const char* why;
  } kCases[] = {
      {"3000", "claiming a server hold of 3000.0 ms, longer than the round trip"},
      {"-40", "(a negative hold)"},
  };
  for (const auto& c : kCases) {
    ScriptedServer server({"--claim-hold-ms", c.claimedHoldMs});
    ASSERT_NE(server.port(), 0) << c.claimedHoldMs;
    std::string why;
    const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(server.port()), why);
    EXPECT_FALSE(reading.usable) << c.claimedHoldMs << ": bound " << reading.boundMs;
    EXPECT_EQ(reading.exchanges, 4) << c.claimedHoldMs;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST_F(NtpSockets, ARuntOrEmptyDatagramBeforeEachReplyIsPassedOver) {
  for (const char* fault : {"runt", "empty"}) {
    ScriptedServer server({"--shift-ms", "300", "--fault", fault});
    ASSERT_NE(server.port(), 0) << fault;
    std::string why;
    const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(server.port()), why);
    ASSERT_TRUE(reading.usable) << fault << ": " << why;
    EXPECT_EQ(reading.usableReplies, 4) << fault;
    EXPECT_LE(std::fabs(reading.offsetMs - 300.0), std::max(1.0, reading.boundMs)) << fault;
  }
}

TEST_F(NtpSockets, TheBoundIncludesTheServersDeclaredPrecision) {
  // 2^-1 s: no stamp of that server is better than half a second.
  ScriptedServer server({"--precision", "-1"});
  ASSERT_NE(server.port(), 0);
  std::string why;
  const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(server.port()), why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_GE(reading.delayMs, 500.0);
  EXPECT_GE(reading.boundMs, 750.0);
}

TEST_F(NtpSockets, NoServerAtThePortEndsTheAskingAtOnce) {
  // A port bound and closed at once: nobody answers there now, and the
  // system says so (ICMP port unreachable).
  int port = 0;
  {
    ScriptedServer server({});
    port = server.port();
  }
  ASSERT_NE(port, 0);
  std::string why;
  const NtpClockReading reading = Measure("127.0.0.1:" + std::to_string(port), why);
  EXPECT_FALSE(reading.usable);
  EXPECT_EQ(reading.exchanges, 1);
  EXPECT_EQ(why, "127.0.0.1:" + std::to_string(port) +
                     " refused the request: nothing answers at that port");
}

TEST_F(NtpSockets, ANameThatDoesNotExistIsReportedWithoutARequest) {
  std::string why;
  const NtpClockReading reading = Measure("no-such-host.invalid", why);
  EXPECT_FALSE(reading.usable);
  EXPECT_EQ(reading.exchanges, 0);
  EXPECT_NE(why.find("cannot resolve no-such-host.invalid"), std::string::npos) << why;
}

TEST(UdpSeam, AWaitWithoutADatagramEndsAtItsBoundAndOnAStop) {
  UdpAddress address;
  std::string why;
  ASSERT_TRUE(UdpResolve("127.0.0.1", 9, 2000, &address, why)) << why;
  EXPECT_FALSE(address.ipv6);
  EXPECT_EQ(address.ip[0], 127);
  EXPECT_EQ(address.port, 9);
  const UdpSocket socket = UdpOpen(address, why);
  ASSERT_NE(socket, kNoUdpSocket) << why;
  uint8_t buffer[64];
  EXPECT_EQ(UdpReceive(socket, buffer, sizeof buffer, 100), kUdpNoDatagram);
  RequestStop(StopCause::kSignal, SIGINT);
  EXPECT_EQ(UdpReceive(socket, buffer, sizeof buffer, 60000), kUdpNoDatagram);
  ClearStopRequest();
  UdpClose(socket);
}

// A peer on 127.0.0.1 that answers each datagram with the one it is told to.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPeer() { Close(); }
  uint16_t port() const { return port_; }
  // Takes one datagram (waiting up to 5 s) and answers it with `reply`.
  bool Answer(const std::vector<uint8_t>& reply) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 5000) != 1) return false;
    uint8_t request[64];
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    if (recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
      return false;
    return sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length) ==
           static_cast<ssize_t>(reply.size());
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(UdpSeam, AnEmptyDatagramATimeOutAndARefusalAreToldApart) {
  LoopbackPeer peer;
  UdpAddress address;
  std::string why;
  ASSERT_TRUE(UdpResolve("127.0.0.1", peer.port(), 2000, &address, why)) << why;
  const UdpSocket socket = UdpOpen(address, why);
  ASSERT_NE(socket, kNoUdpSocket) << why;
  const uint8_t request[4] = {1, 2, 3, 4};
  uint8_t buffer[64];
  const struct {
    std::vector<uint8_t> reply;
    int received;
  } kCases[] = {{{}, 0}, {{9, 8, 7}, 3}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(UdpSend(socket, request, sizeof request));
    ASSERT_TRUE(peer.Answer(c.reply));
    EXPECT_EQ(UdpReceive(socket, buffer, sizeof buffer, 5000), c.received);
  }
  EXPECT_EQ(UdpReceive(socket, buffer, sizeof buffer, 50), kUdpNoDatagram);
  // The peer gone, its system answers the next datagram: nothing listens there.
  peer.Close();
  ASSERT_TRUE(UdpSend(socket, request, sizeof request));
  EXPECT_EQ(UdpReceive(socket, buffer, sizeof buffer, 5000), kUdpRefused);
  UdpClose(socket);
}

TEST(UdpSeam, ALinkLocalAddressKeepsItsZone) {
  // The loopback interface stands for any: the zone index must reach the
  // socket address, or the system refuses a link-local peer as "Invalid argument".
  const unsigned loopback = if_nametoindex("lo");
  if (loopback == 0) GTEST_SKIP() << "no interface named lo";
  UdpAddress address;
  std::string why;
  if (!UdpResolve("fe80::1%lo", 123, 2000, &address, why)) GTEST_SKIP() << "no IPv6: " << why;
  EXPECT_TRUE(address.ipv6);
  EXPECT_EQ(address.ip[0], 0xFE);
  EXPECT_EQ(address.ip[1], 0x80);
  EXPECT_EQ(address.scope, loopback);
  const UdpSocket socket = UdpOpen(address, why);
  EXPECT_EQ(why.find("Invalid argument"), std::string::npos) << why;
  if (socket != kNoUdpSocket) UdpClose(socket);
}

}  // namespace
