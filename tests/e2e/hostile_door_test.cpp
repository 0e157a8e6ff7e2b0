// The built door under a hostile host and caller, on the real kernel: a FIFO as the drop
// file, a caller who reads nothing or holds output with XOFF, a lock held by a stopped node.
// Each must end the door in its time; on the door as it was, each waited for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view Configuration =
    "GAP\r\n.\r\nTest BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n10\r\n100\r\nY\r\nN\r\n";

class HostileDoor : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("SKARNV.CFG", std::string(Configuration)); }
  void Start(CallerLine line) {
    ASSERT_TRUE(door_.Start({.arguments = {"SKARNV.CFG"}, .caller = line}));
  }
  void AtTheMenu() {
    ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Time Left"));
    ASSERT_TRUE(door_.WaitFor(Side::Caller, "Q"));
  }

  TemporaryDirectory dir_;
  DoorRun door_;
};

TEST_F(HostileDoor, AFifoAsTheDropFileIsNotFoundAndNothingWaits) {
  ASSERT_EQ(mkfifo("DOOR.SYS", 0666), 0);
  door_.patience = 10s;
  Start(CallerLine::Descriptor);
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_NE(door_.Screen(Side::Sysop).Text(25).find("DOOR.SYS not found!"), std::string::npos)
      << door_.Screen(Side::Sysop).Text(25);
}

// The door's time of day moved on from outside while it runs: libfaketime (Debian's
// faketime) reads the offset from a file at every call, so a test can spend most of the
// door's minute at once. The monotonic clock stays real, and with it every wait and the
// inactivity the door counts.
class WallClockShift {
 public:
  WallClockShift() : file_(std::filesystem::current_path() / "wall-clock-shift") { Set(0); }
  void Set(int seconds) { std::ofstream(file_, std::ios::trunc) << "+" << seconds << "\n"; }
  // What the door is started with; empty when faketime is not installed.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return FakeTimeEnvironment(
        {{"FAKETIME_TIMESTAMP_FILE", file_.string()}, {"FAKETIME_NO_CACHE", "1"}});
  }

 private:
  std::filesystem::path file_;
};

// With a one-minute limit, most of it spent at once once the caller is stuck: the door ends
// as the time limit does, within what is left of the minute and the short grace its last
// bytes get.
struct StuckCase {
  const char* name;
  CallerLine line;
  bool xoff;
};

class StuckCaller : public HostileDoor, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckCaller, EndsTheDoorAtTheTimeLimit) {
  dir_.Write("DOOR.SYS", DoorSysText(true, "19200", {{19, "1"}}));
  WallClockShift clock;
  const auto environment = clock.Environment();
  ASSERT_FALSE(environment.empty()) << "the test needs libfaketime: apt-get install faketime";
  ASSERT_TRUE(door_.Start(
      {.arguments = {"SKARNV.CFG"}, .caller = GetParam().line, .environment = environment}));
  AtTheMenu();
  const auto start = std::chrono::steady_clock::now();
  if (GetParam().xoff) {
    door_.Type(Side::Caller, "a\x13");  // the credits, held at once and never released
  } else {
    door_.StopReadingCaller();
    std::string keys;
    for (int i = 0; i < 150; ++i) keys += "a ";  // credits after credits, none of them read
    door_.Type(Side::Caller, keys);
  }
  door_.Settle(500ms);  // the caller's line fills, or the XOFF holds it
  ASSERT_FALSE(door_.Ended()) << "the door ended before its minute was up";
  clock.Set(57);
  door_.patience = 60s;
  EXPECT_EQ(door_.WaitForExit(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 30s);
  EXPECT_NE(door_.Screen(Side::Sysop).Text(23).find("Sorry, your time has expired!"),
            std::string::npos)
      << door_.Screen(Side::Sysop).Text(25);
  if (!GetParam().xoff) {
    // The line filled up: the door ended inside a send wait, not at the menu after all of
    // the credits went out.
    const std::string log = dir_.Read("SKARNV.LOG");
    std::size_t shown = 0;
    for (std::size_t at = 0; (at = log.find("Read About Screen", at)) != std::string::npos; ++at)
      ++shown;
    EXPECT_LT(shown, 150u) << "the caller's line never filled";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, StuckCaller,
                         ::testing::Values(StuckCase{"NeverReads", CallerLine::Pty, false},
                                           StuckCase{"XoffNeverReleased", CallerLine::Descriptor,
                                                     true}),
                         [](const auto& param) { return std::string(param.param.name); });

struct SignalCase {
  const char* name;
  CallerLine line;
  bool xoff;
  int signal;
};

class SignalledWithAStuckCaller : public HostileDoor,
                                  public ::testing::WithParamInterface<SignalCase> {};

// The host sends SIGKILL a few seconds after SIGTERM: whatever the caller does, the door
// gives its last words a moment and is gone within a second.
TEST_P(SignalledWithAStuckCaller, EndsWithinASecond) {
  const SignalCase& c = GetParam();
  dir_.Write("DOOR.SYS", DoorSysText(true, "19200", {{19, "60"}}));
  Start(c.line);
  AtTheMenu();
  if (c.xoff) {
    door_.Type(Side::Caller, "a\x13");
  } else {
    door_.StopReadingCaller();
    std::string keys;
    for (int i = 0; i < 150; ++i) keys += "a ";
    door_.Type(Side::Caller, keys);
  }
  door_.Settle(1500ms);  // the line is full, or held, and the door waits in a send
  ASSERT_FALSE(door_.Ended());
  door_.Signal(c.signal);
  std::chrono::milliseconds took{};
  EXPECT_EQ(door_.WaitForExit(&took), 0);
  std::printf("%s: ended %lld ms after the signal\n", c.name, static_cast<long long>(took.count()));
  // A second on an idle machine; the bound leaves room for a loaded one.
  EXPECT_LT(took, 3s);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SignalledWithAStuckCaller,
    ::testing::Values(SignalCase{"SigtermNeverReads", CallerLine::Pty, false, SIGTERM},
                      SignalCase{"SighupNeverReads", CallerLine::Pty, false, SIGHUP},
                      SignalCase{"SigtermXoff", CallerLine::Descriptor, true, SIGTERM},
                      SignalCase{"SighupXoff", CallerLine::Descriptor, true, SIGHUP}),
    [](const auto& param) { return std::string(param.param.name); });

// Another node holds SKARNV.LCK and was stopped (SIGSTOP) by the sysop. The door waiting for
// it still ends within a second of a signal, the caller hanging up or the time running out.
enum class LockWaitEnd { Sigterm, Sighup, HangUp, TimeLimit };

struct LockWaitCase {
  const char* name;
  LockWaitEnd end;
};

class StoppedHolder : public HostileDoor, public ::testing::WithParamInterface<LockWaitCase> {
 protected:
  void TearDown() override {
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
  }
  pid_t holder_ = -1;
};

TEST_P(StoppedHolder, TheWaitIsShownAndEachEndEndsItWithinASecond) {
  dir_.Write("DOOR.SYS", DoorSysText(true, "19200", {{19, "60"}}));
  holder_ = fork();
  ASSERT_GE(holder_, 0);
  if (holder_ == 0) {
    const int fd = ::open("SKARNV.LCK", O_RDWR | O_CREAT, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder_, &status, WUNTRACED), holder_);
  ASSERT_TRUE(WIFSTOPPED(status));

  const LockWaitEnd end = GetParam().end;
  WallClockShift clock;
  const auto environment = clock.Environment();
  if (end == LockWaitEnd::TimeLimit) {
    ASSERT_FALSE(environment.empty()) << "the test needs libfaketime: apt-get install faketime";
  }
  ASSERT_TRUE(door_.Start(
      {.arguments = {"SKARNV.CFG"}, .caller = CallerLine::Descriptor, .environment = environment}));
  AtTheMenu();
  door_.Type(Side::Caller, "eAnalytical BBS\r5551234567\r9600\r\r\r\r\r");
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Waiting For SKARNV.LCK"));
  const auto start = std::chrono::steady_clock::now();
  switch (end) {
    case LockWaitEnd::Sigterm:
      door_.Signal(SIGTERM);
      break;
    case LockWaitEnd::Sighup:
      door_.Signal(SIGHUP);
      break;
    case LockWaitEnd::HangUp:
      door_.HangUp(Side::Caller);
      break;
    case LockWaitEnd::TimeLimit:
      clock.Set(3600);  // the hour of the visit is up
      // The door's own end: its message, then the second's pause a caller gets to read it.
      ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Sorry, your time has expired!"));
      break;
  }
  door_.patience = 10s;
  if (end != LockWaitEnd::TimeLimit) {
    ASSERT_TRUE(door_.EndsWithin(10s));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 1s) << "the wait for the lock outlived its end";
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_FALSE(dir_.Has("SKARNV.DAT"));
  EXPECT_FALSE(dir_.Has("SKARNV.%%%"));
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedHolder,
                         ::testing::Values(LockWaitCase{"Sigterm", LockWaitEnd::Sigterm},
                                           LockWaitCase{"Sighup", LockWaitEnd::Sighup},
                                           LockWaitCase{"HangUp", LockWaitEnd::HangUp},
                                           LockWaitCase{"TimeLimit", LockWaitEnd::TimeLimit}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
