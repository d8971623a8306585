// The NTP client over the scripted server of tests/fakes/fake_udp: the
// timestamps, the figures of one exchange, the checks every reply passes, and
// the session's pacing, packet limit and reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fakes/fake_os.h"
#include "fakes/fake_udp.h"
#include "ntp/ntp_filter.h"
#include "ntp/ntp_packet.h"
#include "ntp/ntp_session.h"
#include "ntp/ntp_timestamp.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;

class NtpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeUdpReset();
    NtpSessionReset();
  }
  void TearDown() override { NtpSessionReset(); }

  static void Begin(const std::string& text = "time.example:123") {
    NtpServerAddress server;
    std::string why;
    ASSERT_TRUE(ParseNtpServer(text, &server, why)) << why;
    NtpSessionBegin(server);
  }

  // The frame's pauses: a long pause every 2.5 s of virtual time.
  static void PausesOf(uint32_t pauseMs, int count) {
    for (int i = 0; i < count; ++i) {
      const uint32_t spent = NtpSessionUsePause(pauseMs);
      EXPECT_LE(spent, pauseMs);
      OsSleep(pauseMs - spent);
    }
  }
};

TEST(NtpServerText, GoodAndBadServers) {
  const struct {
    const char* text;
    bool good;
    const char* host;
    uint16_t port;
    const char* why;  // a part of the reason when bad
  } kCases[] = {
      {"pool.ntp.org", true, "pool.ntp.org", 123, ""},
      {"pool.ntp.org:1123", true, "pool.ntp.org", 1123, ""},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535, ""},
      {"[::1]:123", true, "::1", 123, ""},
      {"[::1]:4123", true, "::1", 4123, ""},
      {"[::1]", true, "::1", 123, ""},
      {"::1", true, "::1", 123, ""},
      {"fe80::1:2", true, "fe80::1:2", 123, ""},
      {"fe80::1%eth0", true, "fe80::1%eth0", 123, ""},
      {"[fe80::1%eth0]:4123", true, "fe80::1%eth0", 4123, ""},
      {"", false, "", 0, "no server name"},
      {"host:0", false, "", 0, "1 to 65535"},
      {"host:65536", false, "", 0, "1 to 65535"},
      {"host:99999999999999999999", false, "", 0, "1 to 65535"},
      {"host:", false, "", 0, "no port"},
      {"host:12a", false, "", 0, "not a number"},
      {":123", false, "", 0, "no server name"},
      {"[::1", false, "", 0, "not closed"},
      {"[::1]123", false, "", 0, "after ']'"},
      {"[::1]:", false, "", 0, "no port"},
      {"[]:123", false, "", 0, "no server name"},
      {"[host]:123", false, "", 0, "not an IPv6 address"},
      {"time server", false, "", 0, "not a server name"},
  };
  for (const auto& c : kCases) {
    NtpServerAddress address;
    std::string why;
    const bool good = ParseNtpServer(c.text, &address, why);
    EXPECT_EQ(good, c.good) << c.text << ": " << why;
    if (good && c.good) {
      EXPECT_EQ(address.host, c.host) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
      EXPECT_EQ(address.text, c.text);
    } else if (!c.good) {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
}

TEST(NtpTimestamps, EpochsAndTheEndOfTheFirstEra) {
  // 1970-01-01: 2208988800 s after 1900.
  EXPECT_EQ(NtpFromFileTime(FakeFileTime(1970, 1, 1, 0, 0, 0)), 2208988800ull << 32);
  // Half a second is half of 2^32.
  EXPECT_EQ(NtpFromFileTime(FakeFileTime(1970, 1, 1, 0, 0, 0, 500)),
            (2208988800ull << 32) | 0x80000000u);
  // 2036-02-07 06:28:16 UTC starts era 1 at second 0.
  const uint64_t wrap = FakeFileTime(2036, 2, 7, 6, 28, 16);
  EXPECT_EQ(NtpFromFileTime(wrap), 0u);
  EXPECT_EQ(NtpFromFileTime(wrap - kUnitsPerSecond) >> 32, 0xFFFFFFFFu);
  // Differences across the wrap keep their sign and size.
  EXPECT_DOUBLE_EQ(NtpDifferenceMs(NtpFromFileTime(wrap + kUnitsPerSecond / 4),
                                   NtpFromFileTime(wrap - kUnitsPerSecond / 4)),
                   500.0);
  EXPECT_DOUBLE_EQ(NtpDifferenceMs(NtpFromFileTime(wrap - kUnitsPerSecond),
                                   NtpFromFileTime(wrap + kUnitsPerSecond)),
                   -2000.0);
  EXPECT_DOUBLE_EQ(NtpShortToMs(0x00018000u), 1500.0);
}

TEST(NtpFigures, ThetaDeltaAndBoundFromHandComputedStamps) {
  // t1 = 100 s, t2 = 100.520 s, t3 = 100.521 s, t4 = 100.041 s (server 500 ms ahead,
  // 20 ms each way, 1 ms in the server): theta = (520 + 480) / 2 = 500, delta = 41 - 1 = 40.
  const NtpTimestamp base = 100ull << 32;
  const auto ms = [base](double m) {
    return base + static_cast<uint64_t>(std::llround(m / 1000.0 * 4294967296.0));
  };
  const NtpSample sample = NtpSampleFromStamps(ms(0), ms(520), ms(521), ms(41), 8, 3, 0.5);
  EXPECT_NEAR(sample.offsetMs, 500.0, 1e-6);
  EXPECT_NEAR(sample.delayMs, 40.0, 1e-6);
  EXPECT_NEAR(sample.boundMs, 20.0 + 4.0 + 3.0 + 0.5, 1e-6);
  // Across the era's end: our stamps before it, the server's after it.
  const NtpTimestamp late = 0xFFFFFFFFull << 32;  // one second before the wrap
  const auto at = [late](double m) {
    return late + static_cast<uint64_t>(std::llround(m / 1000.0 * 4294967296.0));
  };
  const NtpSample wrapped = NtpSampleFromStamps(at(0), at(1250), at(1250), at(500), 0, 0, 0);
  EXPECT_NEAR(wrapped.offsetMs, 1000.0, 1e-6);
  EXPECT_NEAR(wrapped.delayMs, 500.0, 1e-6);
}

TEST(NtpFigures, TheSmallestDelayIsChosen) {
  std::vector<NtpSample> samples(4);
  const double delays[] = {30, 5, 20, 5};
  for (int i = 0; i < 4; ++i) samples[i].delayMs = delays[i];
  EXPECT_EQ(NtpBestSample(samples), 1u);
}

TEST(NtpPacketCodec, TheRequestIsModeThreeVersionFourWithOurTransmitStamp) {
  uint8_t bytes[kNtpPacketBytes];
  EncodeNtpPacket(NtpClientRequest(0x0123456789ABCDEFull), bytes);
  EXPECT_EQ(bytes[0], 0x23);  // LI 0, VN 4, mode 3
  for (int i = 1; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
  const uint8_t transmit[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[40 + i], transmit[i]) << i;
  NtpPacket decoded;
  EXPECT_FALSE(DecodeNtpPacket(bytes, 47, &decoded));
  ASSERT_TRUE(DecodeNtpPacket(bytes, 48, &decoded));
  EXPECT_EQ(decoded.version, 4);
  EXPECT_EQ(decoded.mode, 3);
  EXPECT_EQ(decoded.transmit, 0x0123456789ABCDEFull);
}

TEST_F(NtpClient, MeasuresTheShiftOfASymmetricPath) {
  for (double shift : {500.0, -250.0, 0.0, 7300.25}) {
    SetUp();
    FakeUdp().shiftMs = shift;
    FakeUdp().plans = {{FakeNtpFault::kNone, 12, 0, 12}};
    Begin();
    std::string why;
    const NtpClockReading reading = NtpSessionFinish(why);
    ASSERT_TRUE(reading.usable) << why;
    EXPECT_NEAR(reading.offsetMs, shift, 0.001);
    EXPECT_NEAR(reading.delayMs, 24.0, 0.001);
    // 12 ms, then the root delay's half (1/256 s), the root dispersion (2/256 s),
    // the server's precision (2^-20 s) and our clock's step (100 ns).
    EXPECT_NEAR(reading.boundMs, 12.0 + 1000.0 / 512 + 1000.0 / 128 + 1000.0 / 1048576 + 0.0001,
                0.0001);
    EXPECT_EQ(reading.usableReplies, 1);
    EXPECT_EQ(reading.exchanges, 1);
    EXPECT_EQ(reading.server, "time.example:123");
    EXPECT_EQ(FakeUdp().resolvedHosts, std::vector<std::string>{"time.example"});
    EXPECT_EQ(FakeUdp().closes, 1);
  }
}

TEST_F(NtpClient, AHeldReplyBiasesThetaByHalfTheHold) {
  FakeUdp().shiftMs = 100;
  FakeUdp().plans = {{FakeNtpFault::kNone, 1, 40, 1}};
  Begin();
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_NEAR(reading.offsetMs, 80.0, 0.001);
  EXPECT_NEAR(reading.delayMs, 42.0, 0.001);
  // The true offset lies within the bound.
  EXPECT_LE(std::fabs(reading.offsetMs - 100.0), reading.boundMs);
}

TEST_F(NtpClient, ThePausesCarryFourExchangesTwoSecondsApartAndTheSmallestDelayWins) {
  FakeUdp().shiftMs = 42;
  FakeUdp().plans = {{FakeNtpFault::kNone, 15, 0, 45},
                     {FakeNtpFault::kNone, 2, 0, 2},
                     {FakeNtpFault::kNone, 1, 0, 30},
                     {FakeNtpFault::kNone, 9, 0, 9}};
  Begin();
  PausesOf(5000, 10);
  ASSERT_EQ(FakeUdp().requests.size(), 4u);
  for (size_t i = 1; i < FakeUdp().requestTimes.size(); ++i) {
    EXPECT_GE(FakeUdp().requestTimes[i] - FakeUdp().requestTimes[i - 1], 2 * kUnitsPerSecond);
  }
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable);
  EXPECT_EQ(reading.usableReplies, 4);
  EXPECT_EQ(reading.exchanges, 4);
  EXPECT_NEAR(reading.delayMs, 4.0, 0.001);
  EXPECT_NEAR(reading.offsetMs, 42.0, 0.001);
  EXPECT_EQ(FakeUdp().requests.size(), 4u);  // Finish asked no more
  // Later calls give the same result, and the session is over.
  EXPECT_FALSE(NtpSessionActive());
  EXPECT_EQ(NtpSessionFinish(why).offsetMs, reading.offsetMs);
  EXPECT_EQ(NtpSessionUsePause(5000), 0u);
}

TEST_F(NtpClient, PausesTooShortForABoundedWaitAreLeftAlone) {
  FakeUdp().resolveMs = 1500;
  Begin();
  EXPECT_EQ(NtpSessionUsePause(1999), 0u);  // the name's wait does not fit
  EXPECT_TRUE(FakeUdp().resolvedHosts.empty());
  // The name takes 1.5 s of a 2 s pause: the reply's wait no longer fits.
  EXPECT_EQ(NtpSessionUsePause(2000), 1500u);
  EXPECT_EQ(FakeUdp().resolvedHosts.size(), 1u);
  EXPECT_TRUE(FakeUdp().requests.empty());
  EXPECT_GT(NtpSessionUsePause(1000), 0u);
  EXPECT_EQ(FakeUdp().requests.size(), 1u);
  OsSleep(2500);
  EXPECT_EQ(NtpSessionUsePause(999), 0u);
  EXPECT_EQ(FakeUdp().requests.size(), 1u);
  EXPECT_GT(NtpSessionUsePause(1000), 0u);
  EXPECT_EQ(FakeUdp().requests.size(), 2u);
  EXPECT_EQ(NtpSessionUsePause(5000), 0u);  // not yet 2 s since the last
}

TEST_F(NtpClient, EveryFaultGivesNoFigureAndAReasonWithinThePacketLimit) {
  const struct {
    FakeNtpFault fault;
    size_t requests;  // what the run sends
    const char* why;
  } kCases[] = {
      {FakeNtpFault::kSilent, 4, "no reply within 1 s"},
      {FakeNtpFault::kKissRate, 1, "kiss-o'-death RATE"},
      {FakeNtpFault::kKissDeny, 1, "kiss-o'-death DENY"},
      {FakeNtpFault::kKissRstr, 1, "kiss-o'-death RSTR"},
      {FakeNtpFault::kKissOther, 4, "kiss-o'-death INIT"},
      {FakeNtpFault::kLeap3, 4, "leap indicator 3"},
      {FakeNtpFault::kStratum16, 4, "stratum 16"},
      {FakeNtpFault::kBadMode, 4, "mode 5"},
      {FakeNtpFault::kBadVersion, 4, "version 2"},
      {FakeNtpFault::kWrongOrigin, 4, "origin timestamp"},
      {FakeNtpFault::kZeroTransmit, 4, "without a transmit timestamp"},
      {FakeNtpFault::kFarRoot, 4, "root distance"},
      {FakeNtpFault::kTruncated, 4, "truncated reply (40 bytes of 48)"},
      {FakeNtpFault::kZeroReceive, 4, "without a receive timestamp"},
      // Nothing listens at the server's port: asking again cannot help.
      {FakeNtpFault::kRefused, 1, "time.example:123 refused the request"},
  };
  for (const auto& c : kCases) {
    SetUp();
    FakeUdp().plans = {{c.fault, 1, 0, 1}};
    const uint64_t start = FakeOs().now;
    Begin();
    PausesOf(3000, 3);
    std::string why;
    const NtpClockReading reading = NtpSessionFinish(why);
    EXPECT_FALSE(reading.usable) << c.why;
    EXPECT_EQ(reading.usableReplies, 0) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_NE(why.find("time.example:123"), std::string::npos) << why;
    EXPECT_EQ(FakeUdp().requests.size(), c.requests) << c.why;
    EXPECT_LE(FakeUdp().requests.size(), 8u);
    EXPECT_EQ(reading.exchanges, static_cast<int>(c.requests));
    // Four exchanges, 2 s apart, each waiting 1 s at most: bounded well within 15 s.
    EXPECT_LT(FakeOs().now - start, 15 * kUnitsPerSecond) << c.why;
    EXPECT_FALSE(NtpSessionActive());
  }
}

TEST_F(NtpClient, AHoldTheStampsCannotHaveHadIsRefusedByName) {
  const struct {
    double claimedHoldMs;  // the server's transmit minus its receive stamp
    int8_t precision;      // log2 seconds, as the server declares it
    const char* why;
  } kCases[] = {
      // Answered at once (2 ms round trip), stamped as if held 3 s: the delay
      // came out negative and the reply won with a bound of 0.
      {3000, -20, "claiming a server hold of 3000.0 ms, longer than the round trip of 2.0 ms"},
      {2.5, -20, "longer than the round trip of 2.0 ms"},
      {-5, -20, "5.0 ms before its receive timestamp (a negative hold)"},
      // A precision of 8 s would cover the hold; no server holds a request 5 s.
      {5000, 3, "claiming a server hold of 5000.0 ms, longer than 3 s"},
  };
  for (const auto& c : kCases) {
    SetUp();
    FakeUdp().precision = c.precision;
    FakeUdp().plans = {{FakeNtpFault::kNone, 1, 0, 1, c.claimedHoldMs}};
    Begin();
    std::string why;
    const NtpClockReading reading = NtpSessionFinish(why);
    EXPECT_FALSE(reading.usable) << c.claimedHoldMs << " ms: bound " << reading.boundMs;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(reading.exchanges, 4) << c.claimedHoldMs;
  }
}

TEST_F(NtpClient, AServerClaimingALongHoldAmongHonestRepliesIsNeverChosen) {
  // Three honest replies over a 24 ms round trip, and one that comes back at
  // once claiming a 1.5 s hold: its delay would be the smallest.
  FakeUdp().shiftMs = 40;
  FakeUdp().plans = {{FakeNtpFault::kNone, 12, 0, 12},
                     {FakeNtpFault::kNone, 1, 0, 1, 1500},
                     {FakeNtpFault::kNone, 12, 0, 12},
                     {FakeNtpFault::kNone, 12, 0, 12}};
  Begin();
  PausesOf(5000, 10);
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_EQ(reading.exchanges, 4);
  EXPECT_EQ(reading.usableReplies, 3);
  EXPECT_NEAR(reading.offsetMs, 40.0, 0.001);
  EXPECT_NEAR(reading.delayMs, 24.0, 0.001);
}

TEST_F(NtpClient, TheDelayAndTheBoundCoverBothClocksPrecision) {
  // The root delay's half and the root dispersion of the fake's replies.
  const double root = 1000.0 / 512 + 1000.0 / 128;
  const struct {
    int8_t precision;    // the server's, log2 seconds
    uint64_t stepUnits;  // our clock's step
    double oneWayMs;     // each way of the path
    double delayMs;      // what the reading gives
    double boundMs;
  } kCases[] = {
      // A server declaring 0.5 s: the stamps are good to 0.5 s, whatever the round trip.
      {-1, 1, 1, 500.0001, 250.00005 + root + 500.0001},
      // A PC clock ticking every 15.625 ms (Windows without the precise clock):
      // both of our stamps fall in one tick, the round trip reads 0.
      {-30, 156250, 2, 15.625001, 7.8125005 + root + 15.625001},
      // Precise clocks on both sides: the round trip itself.
      {-30, 1, 6, 12.0, 6.0 + root + 0.000101},
  };
  for (const auto& c : kCases) {
    SetUp();
    FakeOs().preciseStepUnits = c.stepUnits;
    FakeUdp().precision = c.precision;
    FakeUdp().shiftMs = 5;
    FakeUdp().plans = {{FakeNtpFault::kNone, c.oneWayMs, 0, c.oneWayMs}};
    Begin();
    PausesOf(3000, 1);
    std::string why;
    const NtpClockReading reading = NtpSessionFinish(why);
    ASSERT_TRUE(reading.usable) << why;
    EXPECT_NEAR(reading.delayMs, c.delayMs, 0.001) << int{c.precision} << " " << c.stepUnits;
    EXPECT_NEAR(reading.boundMs, c.boundMs, 0.001) << int{c.precision} << " " << c.stepUnits;
    EXPECT_LE(std::fabs(reading.offsetMs - 5.0), reading.boundMs);
  }
}

TEST_F(NtpClient, TheBoundGrowsByFifteenPpmOfTheTimeSinceTheReply) {
  FakeUdp().plans = {{FakeNtpFault::kNone, 6, 0, 6}};
  Begin();
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_DOUBLE_EQ(NtpReadingAged(reading).boundMs, reading.boundMs);
  OsSleep(100000);
  EXPECT_NEAR(NtpReadingAged(reading).boundMs, reading.boundMs + 1.5, 1e-9);
  // A step of the system's time is no age.
  FakeOs().wallStepUnits = 3600 * kUnitsPerSecond;
  EXPECT_NEAR(NtpReadingAged(reading).boundMs, reading.boundMs + 1.5, 1e-9);
}

TEST_F(NtpClient, DatagramsThatAreNotTheReplyArePassedOver) {
  for (FakeNtpFault stray : {FakeNtpFault::kRuntFirst, FakeNtpFault::kEmptyFirst}) {
    SetUp();
    FakeUdp().shiftMs = -70;
    FakeUdp().plans = {{stray, 3, 0, 3}};
    Begin();
    PausesOf(3000, 4);
    std::string why;
    const NtpClockReading reading = NtpSessionFinish(why);
    ASSERT_TRUE(reading.usable) << why;
    EXPECT_EQ(reading.usableReplies, 4);
    EXPECT_NEAR(reading.offsetMs, -70.0, 0.001);
  }
}

TEST_F(NtpClient, TheRequestCarriesARandomTransmitStampAndT1StaysHere) {
  FakeUdp().shiftMs = 250;
  Begin();
  PausesOf(3000, 4);
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_NEAR(reading.offsetMs, 250.0, 0.001);
  ASSERT_EQ(FakeUdp().requests.size(), 4u);
  std::vector<NtpTimestamp> sent;
  for (size_t i = 0; i < FakeUdp().requests.size(); ++i) {
    NtpPacket request;
    ASSERT_TRUE(
        DecodeNtpPacket(FakeUdp().requests[i].data(), FakeUdp().requests[i].size(), &request));
    // Nothing in the request tells the PC's clock: its transmit timestamp is not
    // within a day of the time it was sent.
    const double fromClockMs =
        NtpDifferenceMs(request.transmit, NtpFromFileTime(FakeUdp().requestTimes[i]));
    EXPECT_GT(std::fabs(fromClockMs), 86400000.0) << i;
    EXPECT_NE(request.transmit, 0u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), request.transmit), 0) << i;
    sent.push_back(request.transmit);
  }
}

TEST_F(NtpClient, AStepOfTheSystemsTimeDoesNotSkipTheSpacing) {
  Begin();
  EXPECT_GT(NtpSessionUsePause(3000), 0u);
  ASSERT_EQ(FakeUdp().requests.size(), 1u);
  // The system's time is set an hour ahead half a second later.
  OsSleep(500);
  FakeOs().wallStepUnits = 3600 * kUnitsPerSecond;
  EXPECT_EQ(NtpSessionUsePause(3000), 0u);
  EXPECT_EQ(FakeUdp().requests.size(), 1u);
  OsSleep(1500);
  EXPECT_GT(NtpSessionUsePause(3000), 0u);
  ASSERT_EQ(FakeUdp().requests.size(), 2u);
  EXPECT_GE(FakeUdp().requestTimes[1] - FakeUdp().requestTimes[0], 2 * kUnitsPerSecond);
}

TEST_F(NtpClient, ANameLookupThatOutlastsThePauseLeavesTheExchangeForLater) {
  // The lookup answers within its 2 s bound, but the wait for it wakes late.
  FakeUdp().resolveMs = 1990;
  FakeUdp().resolveOverrunMs = 50;
  Begin();
  const uint64_t start = FakeOs().now;
  EXPECT_EQ(NtpSessionUsePause(2000), 2000u);
  EXPECT_TRUE(FakeUdp().requests.empty());
  EXPECT_EQ(FakeOs().now - start, 2040 * kFileTimeUnitsPerMs);
  EXPECT_GT(NtpSessionUsePause(2000), 0u);
  EXPECT_EQ(FakeUdp().requests.size(), 1u);
}

TEST_F(NtpClient, OneGoodReplyAmongFaultsIsEnough) {
  FakeUdp().shiftMs = -250;
  FakeUdp().plans = {{FakeNtpFault::kSilent}, {FakeNtpFault::kLeap3}, {FakeNtpFault::kNone}};
  Begin();
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  ASSERT_TRUE(reading.usable) << why;
  EXPECT_EQ(reading.exchanges, 3);
  EXPECT_EQ(reading.usableReplies, 1);
  EXPECT_NEAR(reading.offsetMs, -250.0, 0.001);
}

TEST_F(NtpClient, ANameThatDoesNotResolveSendsNothing) {
  FakeUdp().resolveFails = true;
  Begin("nowhere.invalid");
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  EXPECT_FALSE(reading.usable);
  EXPECT_EQ(why, "cannot resolve nowhere.invalid: Name or service not known");
  EXPECT_TRUE(FakeUdp().requests.empty());
  EXPECT_EQ(FakeUdp().resolvedHosts.size(), 1u);
}

TEST_F(NtpClient, AResolutionThatHangsIsCutAtItsBound) {
  FakeUdp().resolveMs = 60000;
  const uint64_t start = FakeOs().now;
  Begin();
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  EXPECT_FALSE(reading.usable);
  EXPECT_NE(why.find("cannot resolve time.example"), std::string::npos) << why;
  EXPECT_LE(FakeOs().now - start, 2 * kUnitsPerSecond);
  EXPECT_TRUE(FakeUdp().requests.empty());
}

TEST_F(NtpClient, AStopRequestEndsTheAsking) {
  FakeUdp().plans = {{FakeNtpFault::kSilent}};
  FakeOs().stopAt = FakeOs().now + 1500 * 10000ull;  // during the first wait for the next request
  Begin();
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  EXPECT_FALSE(reading.usable);
  EXPECT_EQ(why, "stopped before time.example:123 answered");
  EXPECT_EQ(FakeUdp().requests.size(), 1u);
  ClearStopRequest();
}

TEST_F(NtpClient, NoSessionGivesNoFigure) {
  EXPECT_FALSE(NtpSessionActive());
  EXPECT_EQ(NtpSessionUsePause(10000), 0u);
  std::string why;
  const NtpClockReading reading = NtpSessionFinish(why);
  EXPECT_FALSE(reading.usable);
  EXPECT_EQ(reading.exchanges, 0);
  EXPECT_TRUE(FakeUdp().requests.empty());
}

}  // namespace
