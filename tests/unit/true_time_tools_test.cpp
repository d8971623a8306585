// ntp=HOST in the tools: ORV2GET's lines against the server and UTC, the
// setter's corrected time and its refusal to set without a usable reply, the
// rate log's figures, and the system clock's state with log=.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_clock_state.h"
#include "fakes/fake_udp.h"
#include "ntp/ntp_session.h"
#include "rate/rate_log.h"
#include "setter_test_support.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "sync/time_samples.h"
#include "temp_folder.h"
#include "tools/true_time.h"
#include "zones/clock.h"

namespace {

// ---- The time server

// A server whose clock runs `shiftMs` ahead of the PC's (theta = shiftMs).
void ServeShiftedTime(double shiftMs) {
  FakeUdp().plans.clear();
  FakeUdp().shiftMs = shiftMs;
}

// A server that never answers.
void ServeNothing() { FakeUdp().plans = {FakeNtpReplyPlan{FakeNtpFault::kSilent}}; }

void ResetWorld() {
  ResetSetterWorld();
  ClearTimeSamples();
  NtpSessionReset();
  SetFramePauseTask(nullptr);
  FakeClockStateReset();
  FakeUdpReset();
  ServeNothing();
}

int RunGet(std::vector<std::string> words) {
  std::string program = "ORV2GET.exe";
  std::vector<char*> argv = {&program[0]};
  for (std::string& w : words) argv.push_back(&w[0]);
  return RunAccuracyReader(ParseProgramArgs(static_cast<int>(argv.size()), argv.data()));
}

std::string LastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t end = t.find_last_of("\r\n");
  return end == std::string::npos ? t : t.substr(end + 1);
}

// The first number after `prefix` on standard output; NAN when absent.
double FigureAfter(const std::string& prefix) {
  const std::string& out = FakeOs().out;
  const size_t at = out.find(prefix);
  double value = NAN;
  if (at == std::string::npos || sscanf(out.c_str() + at + prefix.size(), "%lf", &value) != 1)
    return NAN;
  return value;
}

bool AnyTimeWritten() {
  for (const FakeBytes& request : FakeAp().watchRequests)
    if (request[0] == 0x50) return true;
  return false;
}

// ---- Refused server names: nothing opened, nothing sent

TEST(TrueTimeTools, AServerNameThatNamesNoServerIsRefusedBeforeAnythingIsSent) {
  for (bool setter : {false, true}) {
    SCOPED_TRACE(setter ? "ORV2SET" : "ORV2GET");
    ResetWorld();
    const int status = setter ? RunSetter({"ntp=time.example:0"}) : RunGet({"ntp=time.example:0"});
    EXPECT_EQ(status, setter ? kSetArgumentRefused : kGetArgumentRefused);
    EXPECT_EQ(status, -6);
    EXPECT_EQ(LastLine(FakeOs().out).rfind("ntp=time.example:0 names no time server: ", 0), 0u)
        << FakeOs().out;
    EXPECT_EQ(LastLine(FakeOs().out), LastLine(FakeOs().err));
    EXPECT_TRUE(FakeAp().frames.empty());
    EXPECT_EQ(FakeAp().opens, 0);
  }
}

// ---- ORV2GET

TEST(TrueTimeTools, ReaderAddsThePcAndTheWatchAgainstUtcAfterEverythingItPrintsToday) {
  ResetWorld();
  FakeWatchClock().offsetMs = 250;
  ASSERT_EQ(RunGet({}), 0);
  const std::string plain = FakeOs().out;
  const std::string plainErr = FakeOs().err;

  for (double shift : {0.0, 120.0, -37.5}) {
    SCOPED_TRACE(shift);
    ResetWorld();
    FakeWatchClock().offsetMs = 250;
    ServeShiftedTime(shift);
    ASSERT_EQ(RunGet({"ntp=time.example"}), 0);
    const std::string& out = FakeOs().out;
    ASSERT_EQ(out.substr(0, plain.size()), plain);
    EXPECT_EQ(FakeOs().err, plainErr);
    const std::string added = out.substr(plain.size());
    char pc[128];
    snprintf(pc, sizeof pc, "PC clock = %+.1f ms from time.example (within ", 0.0 - shift);
    EXPECT_EQ(added.rfind(pc, 0), 0u) << added;
    // The watch is 250 ms ahead of the PC, the PC `shift` behind the server.
    const double watchMinusUtc = FigureAfter("watch minus UTC = ");
    EXPECT_NEAR(watchMinusUtc, 250 - shift, 1.0) << added;
    // Exact to 0.1 ms: the printed figure is the reading's average minus theta.
    const ClockStatistics stats = EstimateClock(TimeSamples()).figures;
    EXPECT_NEAR(watchMinusUtc, stats.averageUnits / 10000.0 - shift, 0.05);
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 2) << added;
  }
}

TEST(TrueTimeTools, ReaderWithoutAUsableReplyKeepsItsReadingAndSaysWhyInANote) {
  ResetWorld();
  ASSERT_EQ(RunGet({}), 0);
  const std::string plain = FakeOs().out;

  ResetWorld();
  ServeNothing();
  ASSERT_EQ(RunGet({"ntp=time.example"}), 0);
  EXPECT_EQ(FakeOs().out, plain);
  const std::string note = LastLine(FakeOs().err);
  EXPECT_EQ(note.rfind("No figure against UTC: ", 0), 0u) << FakeOs().err;
  EXPECT_NE(note.find("time.example"), std::string::npos) << note;
}

TEST(TrueTimeTools, ReaderThatFailsPrintsNoLineAgainstUtc) {
  ResetWorld();
  ServeShiftedTime(10);
  FakeWatchClock().answers = false;
  EXPECT_EQ(RunGet({"ntp=time.example"}), -1);
  EXPECT_EQ(FakeOs().out.find("UTC ="), std::string::npos);
  EXPECT_EQ(LastLine(FakeOs().out), "Communication error!");
  // The failure, then the note that the watch never answered.
  EXPECT_EQ(LastLine(FakeOs().err).rfind("The watch did not answer: ", 0), 0u);
}

class TrueTimeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    ASSERT_TRUE(folder_.ok());
    log_ = folder_.File("watch.csv");
  }
  RateLog Log() const { return ParseRateLog(ReadWholeFile(log_)); }

  TempFolder folder_;
  std::string log_;
};

TEST_F(TrueTimeLogTest, AReadingAgainstAServerRecordsThePcsOffsetItsBoundAndTheServer) {
  FakeWatchClock().offsetMs = 250;
  ServeShiftedTime(-40);
  ASSERT_EQ(RunGet({"ntp=time.example", "log=" + log_}), 0);
  const RateLog log = Log();
  ASSERT_EQ(log.records.size(), 1u);
  const RateRecord& r = log.records[0];
  EXPECT_TRUE(r.hasTrueTime);
  EXPECT_EQ(r.pcOffsetTenthsMs, 400);  // the PC 40 ms ahead of the server
  EXPECT_GT(r.pcBoundTenthsMs, 0);
  EXPECT_EQ(r.timeServer, "time.example");
  EXPECT_NEAR(WatchMinusUtcTenthsMs(r) / 10.0, 290, 1.0);
  EXPECT_EQ(r.clockState, RateClockState::kUnknown);
}

TEST_F(TrueTimeLogTest, TheSystemClocksStateIsLoggedAndAnUnsynchronisedClockNamed) {
  const struct {
    const char* name;
    SystemClockState state;
    RateClockState logged;
    const char* lineEnd;
  } cases[] = {
      {"unknown", {}, RateClockState::kUnknown, "watch.csv.svg"},
      {"synchronised", {true, true, 0.5, 12.0}, RateClockState::kSynchronised, "watch.csv.svg"},
      {"unsynchronised",
       {true, false, 500, 16000},
       RateClockState::kUnsynchronised,
       "watch.csv.svg; the PC's clock is not synchronised (maximum error 16000.0 ms)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::remove(log_.c_str());
    FakeClockState() = c.state;
    ASSERT_EQ(RunGet({"log=" + log_}), 0);
    const RateLog log = Log();
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].clockState, c.logged);
    if (c.state.known) {
      EXPECT_EQ(log.records[0].clockMaxErrorTenthsMs, c.state.maxErrorMs * 10);
    }
    const std::string line = LastLine(FakeOs().err);
    EXPECT_EQ(line.substr(line.size() - std::string(c.lineEnd).size()), c.lineEnd) << line;
  }
}

TEST_F(TrueTimeLogTest, WithoutLogNothingOfTheSystemClockIsPrinted) {
  ResetWorld();
  ASSERT_EQ(RunGet({}), 0);
  const std::string out = FakeOs().out, err = FakeOs().err;
  ResetWorld();
  FakeClockState() = {true, false, 500, 16000};
  ASSERT_EQ(RunGet({}), 0);
  EXPECT_EQ(FakeOs().out, out);
  EXPECT_EQ(FakeOs().err, err);
}

// ---- ORV2SET

TEST(TrueTimeTools, SetterSendsThePcsTimeCorrectedByTheServersOffset) {
  for (double shift : {0.0, 300.0, -1500.0, 2500.0}) {
    SCOPED_TRACE(shift);
    ResetWorld();
    SetterWatch().offsetMs = -3000;
    ServeShiftedTime(shift);
    ASSERT_EQ(RunSetter({"ntp=time.example"}), kSetDone) << FakeOs().out << FakeOs().err;
    // Without a server the watch ends 25 ms ahead of the PC (the allowance);
    // with one, 25 ms ahead of the server's time.
    EXPECT_NEAR(static_cast<double>(SetterWatch().offsetMs), 25 + shift, 2.0);
    const double watchMinusUtc = FigureAfter("watch minus UTC = ");
    EXPECT_NEAR(watchMinusUtc, 25, 2.0) << FakeOs().out;
    EXPECT_NE(FakeOs().out.find(", aimed at +25 ms.\n"), std::string::npos);
    EXPECT_EQ(LastLine(FakeOs().err), "DONE!");
  }
}

TEST(TrueTimeTools, TheSettersLastLinesCountThePcClocksDriftSinceTheReply) {
  ResetWorld();
  SetterWatch().offsetMs = -3000;
  ServeShiftedTime(0);
  // A slow run: 100 s pass at the first pause after the server's reply.
  bool slowed = false;
  FakeOs().onSleep = [&slowed] {
    if (slowed || FakeUdp().requests.empty()) return;
    slowed = true;
    FakeOs().now += 100000 * kFileTimeUnitsPerMs;
  };
  ASSERT_EQ(RunSetter({"ntp=time.example"}), kSetDone) << FakeOs().out << FakeOs().err;
  FakeOs().onSleep = nullptr;
  // The reply's own bound: 1 ms each way, the fake's root delay and dispersion,
  // the server's precision (2^-20 s) and the clock's step (100 ns).
  const double atReply = 1.0 + 1000.0 / 512 + 1000.0 / 128 + 1000.0 / 1048576 + 0.0001;
  // The server was asked before the first pass; the lines come after the third,
  // the run's end at most.
  ASSERT_FALSE(FakeUdp().requestTimes.empty());
  const double sinceMs = static_cast<double>(FakeOs().now - FakeUdp().requestTimes.front()) / 10000;
  ASSERT_GE(sinceMs, 100000.0);
  const size_t at = FakeOs().out.find("(within ", FakeOs().out.find("PC clock = "));
  ASSERT_NE(at, std::string::npos) << FakeOs().out;
  const double printed = std::atof(FakeOs().out.c_str() + at + 8);
  EXPECT_GE(printed, atReply + 1.5 - 0.05) << FakeOs().out;
  EXPECT_LE(printed, atReply + sinceMs * 15e-6 + 0.05) << FakeOs().out;
}

TEST(TrueTimeTools, SetterWithoutServerPrintsAndSendsWhatItDidBefore) {
  ResetWorld();
  SetterWatch().offsetMs = -3000;
  ASSERT_EQ(RunSetter({}), kSetDone);
  EXPECT_EQ(FakeOs().out.find("UTC ="), std::string::npos);
  EXPECT_NEAR(static_cast<double>(SetterWatch().offsetMs), 25, 2.0);
}

TEST(TrueTimeTools, SetterWithoutAUsableReplySendsNoTimeAndSaysWhy) {
  ResetWorld();
  SetterWatch().offsetMs = -3000;
  ServeNothing();
  EXPECT_EQ(RunSetter({"ntp=time.example"}), kSetNoTrueTime);
  EXPECT_EQ(kSetNoTrueTime, -8);
  EXPECT_FALSE(AnyTimeWritten());
  EXPECT_EQ(SetterWatch().offsetMs, -3000);
  const std::string line = LastLine(FakeOs().out);
  EXPECT_EQ(
      line.rfind("The watch's clock was not set: ntp= asks for true time, and there is none: ", 0),
      0u)
      << line;
  EXPECT_NE(line.find("time.example"), std::string::npos) << line;
  EXPECT_EQ(LastLine(FakeOs().err), line);
  // Sync mode ended, the access point reset and closed.
  ASSERT_FALSE(FakeAp().watchRequests.empty());
  EXPECT_EQ(FakeAp().watchRequests.back()[0], 0x07);
  EXPECT_FALSE(FakeAp().open);
}

TEST(TrueTimeTools, SetterMarksTrueTimeInTheRateLog) {
  ResetWorld();
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  ServeShiftedTime(-20);
  ASSERT_EQ(RunSetter({"ntp=time.example", "log=" + log}), kSetDone);
  const RateLog parsed = ParseRateLog(ReadWholeFile(log));
  ASSERT_EQ(parsed.records.size(), 1u);
  EXPECT_EQ(parsed.records[0].detail,
            "set to true local time (PC clock +20.0 ms from time.example)");
}

// ---- The figures

TEST(TrueTimeTools, WatchAgainstUtcIsTheAverageMinusThetaWithBothBounds) {
  NtpClockReading reading;
  reading.usable = true;
  reading.offsetMs = 12.25;  // the server 12.25 ms ahead of the PC
  reading.boundMs = 3.5;
  // The watch 250.0123 ms ahead of the PC; a mean round trip of 8.4 ms.
  const WatchAgainstUtc watch = WatchAgainstTrueTime(reading, 2500123, 84000);
  EXPECT_NEAR(watch.watchMinusUtcMs, 237.7623, 1e-9);
  EXPECT_NEAR(watch.boundMs, 3.5 + 4.2, 1e-9);
  EXPECT_EQ(PcMinusServerMs(reading), -12.25);
}

}  // namespace
