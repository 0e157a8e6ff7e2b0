// The registry under a careless sysop and a busy BBS: something other than a file where
// SKARNV.DAT, the lock-out list or the log should be, and a lock another node holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/activity_log.h"
#include "app/lock_out.h"
#include "app/operations.h"
#include "base/session.h"
#include "base/stop.h"
#include "terminal/input_watch.h"
#include "tests/support/registry_fixture.h"

namespace {

class NoHang {
 public:
  NoHang() { alarm(10); }
  ~NoHang() { alarm(0); }
};

// The exit code the door stopped with, or -1 when the action returned.
int StopCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const DoorStopped& stop) {
    return stop.exitCode;
  }
  return -1;
}

class HostileRegistry : public RegistryTest {};

TEST_F(HostileRegistry, ADirectoryOrAFifoAsTheRegistryIsOneRunTimeErrorForEveryOperation) {
  NoHang guard;
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"listing", [] { ListEntries(); }},
      {"deleting", [] { DeleteEntry(); }},
      {"adding", [] { (void)AppendEntry(Entry("Ann Smith", "One")); }},
  };
  for (const char* kind : {"directory", "fifo"}) {
    std::filesystem::remove_all(dir.Path() / "SKARNV.DAT");
    if (kind == std::string_view("directory"))
      std::filesystem::create_directory(dir.Path() / "SKARNV.DAT");
    else
      ASSERT_EQ(mkfifo("SKARNV.DAT", 0666), 0);
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(std::string(kind) + ", " + name);
      fake.console.output.clear();
      EXPECT_EQ(StopCode(operation), 5);
      EXPECT_NE(fake.console.output.find("Runtime error 5: cannot open SKARNV.DAT"),
                std::string::npos)
          << fake.console.output;
    }
  }
}

TEST_F(HostileRegistry, AFifoAsTheLockOutListOrTheLogIsARunTimeError) {
  NoHang guard;
  ASSERT_EQ(mkfifo("SKARNV.TWT", 0666), 0);
  EXPECT_EQ(StopCode(CheckLockOut), 5);
  ASSERT_EQ(mkfifo("SKARNV.LOG", 0666), 0);
  // Even with a reader on the other end, a FIFO takes no log line.
  const int reader = ::open("SKARNV.LOG", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(StopCode([] { WriteLog(" Read Entries."); }), 5);
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

// Another node holds SKARNV.LCK (one the sysop stopped, say) while this caller adds.
class LockHeldElsewhere : public RegistryTest {
 protected:
  LockHeldElsewhere() {
    WriteRegistry({Entry("Bob", "Two")});
    holder_ = ::open("SKARNV.LCK", O_RDWR | O_CREAT, 0666);
    EXPECT_EQ(flock(holder_, LOCK_EX), 0);
    start_ = fake.clock.now;
  }
  ~LockHeldElsewhere() override {
    if (holder_ >= 0) ::close(holder_);
  }
  // Runs the action once the lock has been waited for this long.
  void After(std::chrono::milliseconds wait, std::function<void()> action) {
    const Deadline at = start_ + wait;
    fake.clock.wait.JoinArrivals(
        [this, at, action = std::move(action), done = false]() mutable -> std::optional<Deadline> {
          if (done) return std::nullopt;
          if (fake.clock.now < at) return at;
          done = true;
          action();
          return std::nullopt;
        });
  }
  void Release() {
    ::close(holder_);
    holder_ = -1;
  }
  std::chrono::milliseconds Waited() const { return fake.clock.now - start_; }

  NoHang guard_;  // a door that blocks on the lock would hang the test program
  int holder_ = -1;
  std::chrono::milliseconds start_{};
};

TEST_F(LockHeldElsewhere, TheWaitIsShownAfterASecondAndEndsWhenTheLockIsFree) {
  After(900ms, [this] { EXPECT_EQ(fake.Row(24).find("Waiting"), std::string::npos); });
  After(1100ms,
        [this] { EXPECT_NE(fake.Row(24).find("Waiting For SKARNV.LCK"), std::string::npos); });
  After(5s, [this] { Release(); });
  EXPECT_TRUE(AppendEntry(Entry("Ann Smith", "One")));
  EXPECT_GE(Waited(), 5s);
  EXPECT_LT(Waited(), 6s);
  EXPECT_EQ(Registry(), (std::vector<EntryRecord>{Entry("Bob", "Two"), Entry("Ann Smith", "One")}));
  EXPECT_EQ(fake.Row(24).find("Waiting"), std::string::npos) << "the notice stayed";
}

TEST_F(LockHeldElsewhere, AKeyWaitingOnTheLocalKeyboardDoesNotMakeTheWaitSpin) {
  // The sysop presses a key while the node waits; it is for the door's next key wait.
  fake.keyboard.TypeAt(start_ + 2s, "x");
  After(5s, [this] { Release(); });
  // A wait that goes round without letting the clock run never reaches the release: after
  // many rounds the lock is let go, so that the test can tell.
  fake.clock.wait.JoinArrivals([this, rounds = 0]() mutable -> std::optional<Deadline> {
    if (++rounds == 100'000 && holder_ >= 0) Release();
    return std::nullopt;
  });
  EXPECT_TRUE(AppendEntry(Entry("Ann Smith", "One")));
  EXPECT_GE(Waited(), 5s) << "the lock was let go by the test, not at its time";
  EXPECT_LT(Waited(), 6s);
  EXPECT_TRUE(KeyPressed()) << "the sysop's key is left for the door";
}

enum class Cause { HangUp, Sigterm, Sighup, TimeLimit };

TEST_F(LockHeldElsewhere, HangingUpSignalsAndTheTimeLimitEndTheDoorWhileItWaits) {
  struct EndCase {
    const char* name;
    Cause cause;
    std::chrono::milliseconds within;
  };
  // The hangup comes last: the line stays down after it.
  const EndCase cases[] = {
      {"SIGTERM", Cause::Sigterm, 4s},
      {"SIGHUP", Cause::Sighup, 4s},
      {"the time limit", Cause::TimeLimit, 125s},
      {"the caller hangs up", Cause::HangUp, 4s},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.host.event = HostEvent::None;
    fake.clock.SetTime(0, 0, 0);
    SessionInfo.SessionStart = {0, 0, 0};
    SessionInfo.MinutesLeft = c.cause == Cause::TimeLimit ? 2 : 60;
    start_ = fake.clock.now;
    switch (c.cause) {
      case Cause::HangUp:
        line.caller.HangUpAt(fake.clock.now + 3s);
        break;
      case Cause::Sigterm:
        After(3s, [this] { fake.host.event = HostEvent::Terminate; });
        break;
      case Cause::Sighup:
        After(3s, [this] { fake.host.event = HostEvent::SysopHangup; });
        break;
      case Cause::TimeLimit:
        break;
    }
    EXPECT_EQ(StopCode([] { (void)AppendEntry(Entry("Ann Smith", "One")); }), 0);
    EXPECT_LT(Waited(), c.within);
    EXPECT_EQ(Registry(), std::vector<EntryRecord>{Entry("Bob", "Two")});
    EXPECT_FALSE(Has("SKARNV.%%%"));
    InputWatch = {};  // the next case is a door that is not ending
    NoteCallerActivity();
  }
}

}  // namespace
