// The POSIX serial channel on real pseudo-terminals: a device that hangs up,
// a stop signal during a wait, a terminal without modem lines, the exclusive
// flag left behind at close, and the reasons an open fails.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/serial.h"
#include "platform/portable/stop.h"
#include "platform/posix/permission_advice.h"

namespace {

constexpr int32_t kSlot = 0;

// A pseudo-terminal pair: the test holds the master (the access point's side);
// the channel opens the slave by its path.
class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name) slavePath_ = name;
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

class SerialPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearStopRequest();
    ASSERT_TRUE(pty_.ok()) << std::strerror(errno);
  }
  void TearDown() override {
    ComClose(kSlot);
    ClearStopRequest();
  }

  PtyPair pty_;
};

TEST_F(SerialPosixTest, APseudoTerminalWithoutModemLinesOpensAndCarriesBytes) {
  // A pseudo-terminal refuses DTR and RTS; there is nothing to raise.
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str())) << ComOpenProblem(kSlot);
  const uint8_t frame[3] = {0xFF, 0x00, 0x04};
  ASSERT_TRUE(ComWrite(kSlot, 3, frame));
  uint8_t seen[3] = {};
  ASSERT_EQ(read(pty_.master(), seen, sizeof seen), 3);
  EXPECT_EQ(0, std::memcmp(seen, frame, 3));

  const uint8_t reply[4] = {0xFF, 0x06, 0x04, 0x00};
  ASSERT_EQ(write(pty_.master(), reply, sizeof reply), 4);
  uint8_t got[4] = {};
  EXPECT_EQ(ComRead(kSlot, 4, got), 4);
  EXPECT_EQ(0, std::memcmp(got, reply, 4));
}

TEST_F(SerialPosixTest, AQuietDeviceIsNotGone) {
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str()));
  uint8_t buffer[2];
  EXPECT_EQ(ComRead(kSlot, 2, buffer), 0);  // the read's wait runs out
  EXPECT_FALSE(StopRequested());
  EXPECT_TRUE(ComPurge(kSlot));
  const uint8_t byte = 0x33;
  EXPECT_TRUE(ComWrite(kSlot, 1, &byte));
}

// The purges drop what was received and never a frame written whole: an
// output flush right after a write can drop the frame before the other side
// has it (a pseudo-terminal does, now and then). Many rounds, so that such a
// loss shows.
TEST_F(SerialPosixTest, PurgesDropTheInputAndKeepAFrameWritten) {
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str())) << ComOpenProblem(kSlot);
  uint8_t frame[22];
  for (int i = 0; i < 22; ++i) frame[i] = static_cast<uint8_t>(0xFF - i);
  int lost = 0;
  for (int round = 0; round < 500 && lost == 0; ++round) {
    ASSERT_TRUE(ComWrite(kSlot, sizeof frame, frame));
    ASSERT_TRUE(round % 2 ? ComPurge(kSlot) : ComPurgeInput(kSlot));
    uint8_t seen[sizeof frame] = {};
    size_t got = 0;
    while (got < sizeof frame) {
      pollfd entry = {pty_.master(), POLLIN, 0};
      if (poll(&entry, 1, 1000) <= 0) break;  // a generous bound: the frame was dropped
      const ssize_t n = read(pty_.master(), seen + got, sizeof frame - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != sizeof frame || std::memcmp(seen, frame, sizeof frame) != 0) ++lost;
  }
  EXPECT_EQ(lost, 0);

  // What the other side sent and was not read is gone after either purge.
  for (bool inputOnly : {true, false}) {
    const uint8_t late[4] = {0xFF, 0x06, 0x04, 0x01};
    ASSERT_EQ(write(pty_.master(), late, sizeof late), 4);
    uint8_t first = 0;
    ASSERT_EQ(ComRead(kSlot, 1, &first), 1);  // it has arrived
    EXPECT_TRUE(inputOnly ? ComPurgeInput(kSlot) : ComPurge(kSlot));
    uint8_t rest[3];
    EXPECT_EQ(ComRead(kSlot, 3, rest), 0) << (inputOnly ? "input purge" : "purge");
  }
}

// The ways a device goes away, and the call that first meets it.
struct HangUp {
  const char* name;
  // Hangs the device up; `held` is a second descriptor of the terminal that
  // the test opened before the channel. False: not possible here.
  std::function<bool(PtyPair& pty, int held)> hangUp;
  bool firstCallReads;
};

const HangUp kHangUps[] = {
    {"the access point's side closes, then a read",
     [](PtyPair& pty, int) {
       pty.CloseMaster();
       return true;
     },
     true},
    {"the access point's side closes, then a write",
     [](PtyPair& pty, int) {
       pty.CloseMaster();
       return true;
     },
     false},
    // As when a USB device is unplugged: reads give 0, poll says readable.
    {"the terminal is hung up, then a read",
     [](PtyPair&, int held) { return ioctl(held, TIOCVHANGUP) == 0; }, true},
    {"the terminal is hung up, then a write",
     [](PtyPair&, int held) { return ioctl(held, TIOCVHANGUP) == 0; }, false},
};

class SerialHangUpTest : public SerialPosixTest, public ::testing::WithParamInterface<HangUp> {};

TEST_P(SerialHangUpTest, FailsThatCallAndEveryLaterOneAndAsksTheRunToStop) {
  const HangUp& c = GetParam();
  const int held = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str())) << ComOpenProblem(kSlot);
  if (!c.hangUp(pty_, held)) {
    close(held);
    GTEST_SKIP() << "cannot hang the terminal up here: " << std::strerror(errno);
  }

  // A long read: on a device that hung up it must not wait out its 20 s.
  uint8_t buffer[1000];
  const uint8_t frame[3] = {0xFF, 0x32, 0x03};
  if (c.firstCallReads) {
    EXPECT_EQ(ComRead(kSlot, sizeof buffer, buffer), 0);
  } else {
    EXPECT_FALSE(ComWrite(kSlot, 3, frame));
  }
  EXPECT_EQ(StopRequestCause(), StopCause::kDeviceGone);

  EXPECT_FALSE(ComWrite(kSlot, 3, frame));
  EXPECT_EQ(ComRead(kSlot, sizeof buffer, buffer), 0);
  EXPECT_FALSE(ComPurge(kSlot));
  ComClose(kSlot);
  close(held);
}

INSTANTIATE_TEST_SUITE_P(EveryHangUp, SerialHangUpTest, ::testing::ValuesIn(kHangUps),
                         [](const ::testing::TestParamInfo<HangUp>& info) {
                           std::string clean;
                           for (const char* p = info.param.name; *p; ++p)
                             clean += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return clean;
                         });

TEST_F(SerialPosixTest, AReplyWaitingWhenTheDeviceHangsUpIsStillRead) {
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str()));
  const uint8_t reply[4] = {0xFF, 0x06, 0x04, 0x00};
  ASSERT_EQ(write(pty_.master(), reply, sizeof reply), 4);
  tcdrain(pty_.master());
  uint8_t got[4] = {};
  ASSERT_EQ(ComRead(kSlot, 4, got), 4);
  pty_.CloseMaster();
  EXPECT_EQ(ComRead(kSlot, 4, got), 0);
  EXPECT_EQ(StopRequestCause(), StopCause::kDeviceGone);
}

TEST_F(SerialPosixTest, ReopeningAfterAHangUpStartsAfresh) {
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str()));
  PtyPair other;
  ASSERT_TRUE(other.ok());
  pty_.CloseMaster();
  uint8_t buffer[4];
  EXPECT_EQ(ComRead(kSlot, 4, buffer), 0);
  ClearStopRequest();
  ASSERT_TRUE(ComOpen(kSlot, other.slavePath().c_str())) << ComOpenProblem(kSlot);
  const uint8_t byte = 0x07;
  EXPECT_TRUE(ComWrite(kSlot, 1, &byte));
  EXPECT_TRUE(ComPurge(kSlot));
}

// A stop signal's handler as the programs install it: it only asks for the
// stop, and without SA_RESTART a blocked wait returns with EINTR.
void AskForStop(int signalNumber) { RequestStop(StopCause::kSignal, signalNumber); }

TEST_F(SerialPosixTest, AStopSignalEndsAReadsWaitInsteadOfRetrying) {
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str()));
  struct sigaction action = {};
  struct sigaction saved = {};
  action.sa_handler = AskForStop;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);

  // The signal comes while the read waits; a reply comes long after it. A
  // read that went back to waiting would take the reply.
  const pthread_t reader = pthread_self();
  const int master = pty_.master();
  std::thread peer([reader, master] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint8_t reply[4] = {0xFF, 0x06, 0x04, 0x00};
    if (write(master, reply, sizeof reply) != 4) return;
  });
  uint8_t buffer[1000];  // a wait of 20 s
  const int32_t got = ComRead(kSlot, sizeof buffer, buffer);
  peer.join();
  sigaction(SIGUSR1, &saved, nullptr);

  EXPECT_EQ(got, 0);
  EXPECT_EQ(StopRequestCause(), StopCause::kSignal);
  // The port still works for the stop path's own commands.
  EXPECT_EQ(ComRead(kSlot, 4, buffer), 4);
}

// The unprivileged user the tests open ports as (root ignores the exclusive
// flag and every permission).
uid_t NobodyUid() {
  const passwd* nobody = getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}
gid_t NobodyGid() {
  const passwd* nobody = getpwnam("nobody");
  return nobody ? nobody->pw_gid : 65534;
}

// In a child process: becomes that user when root.
bool DropPrivileges() {
  if (geteuid() != 0) return true;
  const uid_t uid = NobodyUid();
  const gid_t gid = NobodyGid();
  return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
         setresuid(uid, uid, uid) == 0;
}

// Runs `body` in a child process as the unprivileged user; returns its exit
// status, or -1 when the child did not end normally.
int RunAsAnotherUser(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(DropPrivileges() ? body() : 126);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The errno of opening `path` as another user, 0 when it opened. The terminal
// is given to that user first, so only the exclusive flag can refuse it.
int OpenAsAnotherUser(const std::string& path) {
  if (geteuid() == 0 && chown(path.c_str(), NobodyUid(), NobodyGid()) != 0) return -1;
  return RunAsAnotherUser([&path] {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? 0 : errno & 0x7F;
  });
}

TEST_F(SerialPosixTest, ClosingLeavesTheTerminalOpenToOtherUsers) {
  // A descriptor that stays open keeps the terminal, and so any flag on it.
  const int held = open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(ComOpen(kSlot, pty_.slavePath().c_str())) << ComOpenProblem(kSlot);
  EXPECT_EQ(OpenAsAnotherUser(pty_.slavePath()), EBUSY) << "the port is held while open";
  ComClose(kSlot);
  const int error = OpenAsAnotherUser(pty_.slavePath());
  EXPECT_EQ(error, 0) << std::strerror(error);
  close(held);
}

TEST_F(SerialPosixTest, AFailedOpenNamesThePortAndTheSystemsReason) {
  const std::string missing = "/dev/orv-no-such-port";
  EXPECT_FALSE(ComOpen(kSlot, missing.c_str()));
  ASSERT_NE(ComOpenProblem(kSlot), nullptr);
  EXPECT_EQ(std::string(ComOpenProblem(kSlot)), missing + ": No such file or directory.");

  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a port another user may not open";
  ASSERT_EQ(chmod(pty_.slavePath().c_str(), 0600), 0);  // root's, and for root alone
  const std::string path = pty_.slavePath();
  const int status = RunAsAnotherUser([&path] {
    const bool refused = !ComOpen(kSlot, path.c_str());
    const char* problem = ComOpenProblem(kSlot);
    const std::string expected = path + ": Permission denied. ";
    return refused && problem && std::string(problem).rfind(expected, 0) == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the open of a port the user may not use";
}

// The advice after "Permission denied" names the device's own group and the
// command that joins it; a group that is root's, or that may not read and
// write the device, points to the udev rule instead (where the rule is not
// installed; permission_advice_posix_test.cpp has the advice where it is).
TEST_F(SerialPosixTest, APermissionProblemNamesTheDevicesRealGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a port to another group";
  if (AccessPointRuleFor(0, "/") != AccessPointRule::kNotInstalled)
    GTEST_SKIP() << "the access point's udev rule is installed here: the advice is about it";
  const group* other = getgrnam("dialout");
  for (const char* name : {"plugdev", "audio", "video", "users"}) {
    if (getgrnam(name) != nullptr) other = getgrnam(name);
  }
  ASSERT_NE(other, nullptr) << "a group besides root's";
  const std::string otherName = other->gr_name;
  const gid_t otherGid = other->gr_gid;
  const std::string rule =
      "udev rule (70-orv2-access-point.rules, in the package), which gives "
      "the access point to the person logged in at the seat.";
  const struct {
    gid_t gid;
    mode_t mode;
    std::string advice;
  } cases[] = {
      {otherGid, 0660,
       "Join its group " + otherName + " (sudo adduser $USER " + otherName +
           ", then log in again), or install the access point's " + rule},
      {0, 0660, "Its group (root) is the administrator's: install the access point's " + rule},
      {otherGid, 0620,
       "Its group (" + otherName + ") may not read and write it: install the access point's " +
           rule},
  };
  const std::string path = pty_.slavePath();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.advice);
    ASSERT_EQ(chown(path.c_str(), 0, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const std::string expected = path + ": Permission denied. " + c.advice;
    const int status = RunAsAnotherUser([&path, &expected] {
      const bool refused = !ComOpen(kSlot, path.c_str());
      const char* problem = ComOpenProblem(kSlot);
      if (problem != nullptr && expected != problem) fprintf(stderr, "got: %s\n", problem);
      return refused && problem && expected == problem ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
