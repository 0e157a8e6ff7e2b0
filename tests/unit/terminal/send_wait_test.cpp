// What ends the door while it waits to send: a caller who reads nothing, an XOFF never
// released, the time limit, carrier loss and the host's signals, each within its time.
#include <gtest/gtest.h>

#include <string>

#include "base/session.h"
#include "base/stop.h"
#include "sysop/status_line.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"

namespace {

// A remote caller on COM1 with the given time.
struct SendScene {
  explicit SendScene(std::int16_t minutesLeft = 60) {
    Screen().SetWindow({1, 1, 80, 23});
    SessionInfo.BaudRate = 38400;
    SessionInfo.AnsiEnabled = true;
    SessionInfo.MinutesLeft = minutesLeft;
    SerialOpen(1);
  }
  ~SendScene() { SerialClose(); }

  void HoldWithXoff() {
    line.caller.Type("\x13");
    machine.clock.IdleUntil(machine.clock.now + 10ms);
  }
  // Sends until the door stops: its exit code, or -1 when all of it went.
  int SendUntilStopped(std::size_t bytes) {
    try {
      for (std::size_t i = 0; i < bytes; ++i) SerialSendChar('x');
    } catch (const DoorStopped& stop) {
      return stop.exitCode;
    }
    return -1;
  }
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= 23; ++row)
      if (machine.Row(row).find(text) != std::string::npos) return true;
    return false;
  }

  FakeMachine machine;
  FakeLine line{machine};
};

struct SendWaitCase {
  const char* name;
  std::int16_t minutesLeft;
  bool xoff;  // the caller holds output instead of not reading
  std::chrono::milliseconds endsAfter;
  const char* message;
};

const SendWaitCase Cases[] = {
    {"a caller who reads nothing, out of time", 2, false, 120s, "Sorry, your time has expired!"},
    {"a caller who reads nothing for three minutes", 60, false, 180s,
     "Keyboard input time has expired!"},
    {"an XOFF never released, out of time", 1, true, 60s, "Sorry, your time has expired!"},
    {"an XOFF never released for three minutes", 60, true, 180s,
     "Keyboard input time has expired!"},
};

TEST(SendWait, TheTimeLimitAndInactivityEndTheDoorInsideIt) {
  for (const SendWaitCase& c : Cases) {
    SCOPED_TRACE(c.name);
    SendScene scene(c.minutesLeft);
    if (c.xoff)
      scene.HoldWithXoff();
    else
      scene.line.caller.room = 0;
    const auto start = scene.machine.clock.now;
    EXPECT_EQ(scene.SendUntilStopped(100'000), 0) << "the door never ended";
    const auto took = scene.machine.clock.now - start;
    EXPECT_GE(took, c.endsAfter - 1s);
    // The message and the exit procedure's bytes find the line stuck too: they are dropped
    // after a short grace rather than each waiting out its budget.
    EXPECT_LE(took, c.endsAfter + 10s);
    EXPECT_TRUE(scene.ScreenShows(c.message)) << "its message is not on the local screen";
  }
}

TEST(SendWait, AKeyWaitingOnTheLocalKeyboardDoesNotMakeItSpin) {
  // The sysop's key is for the door's next key wait; meanwhile the send waits sleep as ever.
  for (const bool xoff : {false, true}) {
    SCOPED_TRACE(xoff ? "an XOFF hold" : "a caller who reads nothing");
    SendScene scene(1);
    if (xoff)
      scene.HoldWithXoff();
    else
      scene.line.caller.room = 0;
    scene.machine.keyboard.Type("x");
    const auto start = scene.machine.clock.now;
    // A wait that goes round without letting the clock run never reaches the time limit:
    // after many rounds the host ends it, so that the test can tell.
    scene.machine.clock.wait.JoinArrivals([&, rounds = 0]() mutable -> std::optional<Deadline> {
      if (++rounds == 100'000) scene.machine.host.event = HostEvent::Terminate;
      return std::nullopt;
    });
    EXPECT_EQ(scene.SendUntilStopped(100'000), 0);
    EXPECT_GE(scene.machine.clock.now - start, 59s) << "ended by the test, not the time limit";
    EXPECT_TRUE(scene.ScreenShows("Sorry, your time has expired!"));
    EXPECT_TRUE(KeyPressed()) << "the sysop's key is left for the door";
  }
}

TEST(SendWait, CarrierLossEndsAWaitForClearToSend) {
  SendScene scene;
  scene.line.caller.cts = false;
  scene.line.caller.HangUpAt(scene.machine.clock.now + 5s);
  const auto start = scene.machine.clock.now;
  EXPECT_EQ(scene.SendUntilStopped(100'000), 0);
  EXPECT_LE(scene.machine.clock.now - start, 6s);
  EXPECT_TRUE(scene.ScreenShows("Loss of Carrier Detected!"));
}

TEST(SendWait, SigtermEndsAnXoffHold) {
  SendScene scene;
  scene.HoldWithXoff();
  const auto start = scene.machine.clock.now;
  scene.machine.clock.wait.JoinArrivals([&]() -> std::optional<Deadline> {
    if (scene.machine.clock.now - start < 3s) return start + 3s;
    scene.machine.host.event = HostEvent::Terminate;
    return std::nullopt;
  });
  EXPECT_EQ(scene.SendUntilStopped(10), 0);
  EXPECT_LE(scene.machine.clock.now - start, 5s);
}

// The host kills a door that takes seconds over SIGTERM or SIGHUP: whatever the caller does,
// the door's last words (its message, the exit procedure's bytes) get only a moment.
TEST(SendWait, TheHostsSignalsEndTheDoorAtOnceWhateverTheCallerDoes) {
  for (const HostEvent event : {HostEvent::Terminate, HostEvent::SysopHangup}) {
    for (const bool xoff : {false, true}) {
      SCOPED_TRACE(std::string(event == HostEvent::Terminate ? "SIGTERM" : "SIGHUP") +
                   (xoff ? ", an XOFF hold" : ", a caller who reads nothing"));
      SendScene scene;
      if (xoff)
        scene.HoldWithXoff();
      else
        scene.line.caller.room = 0;
      const auto start = scene.machine.clock.now;
      std::optional<std::chrono::milliseconds> signalled;
      scene.machine.clock.wait.JoinArrivals([&]() -> std::optional<Deadline> {
        if (scene.machine.clock.now - start < 3s) return start + 3s;
        if (!signalled) signalled = scene.machine.clock.now;
        scene.machine.host.event = event;
        return std::nullopt;
      });
      EXPECT_EQ(scene.SendUntilStopped(100'000), 0);
      // What the exit procedure then sends finds the line as stuck.
      EXPECT_EQ(scene.SendUntilStopped(2000), -1);
      ASSERT_TRUE(signalled);
      // The fake looks at an XOFF hold once a second (on Linux the signal wakes the wait at
      // once); after that, a moment for the last words and nothing more.
      EXPECT_LE(scene.machine.clock.now - *signalled, (xoff ? 1s : 0s) + 500ms);
      EXPECT_EQ(event == HostEvent::SysopHangup, scene.ScreenShows("Loss of Carrier Detected!"));
    }
  }
}

TEST(SendWait, ASigtermDuringASlowGoodbyeShortensIt) {
  // Out of time after a minute, the goodbye waits for a caller who reads nothing; the host's
  // SIGTERM in the middle of that wait ends it a moment later, not at the end of its grace.
  SendScene scene(1);
  scene.line.caller.room = 0;
  const auto start = scene.machine.clock.now;
  scene.machine.clock.wait.JoinArrivals([&]() -> std::optional<Deadline> {
    if (scene.machine.clock.now - start < 62500ms) return start + 62500ms;
    scene.machine.host.event = HostEvent::Terminate;
    return std::nullopt;
  });
  EXPECT_EQ(scene.SendUntilStopped(100'000), 0);
  EXPECT_EQ(scene.SendUntilStopped(2000), -1);
  EXPECT_TRUE(scene.ScreenShows("Sorry, your time has expired!"));
  EXPECT_LE(scene.machine.clock.now - start, 62500ms + 500ms) << "waited out the whole grace";
}

TEST(SendWait, ASlowReaderIsNeverCutOffAndTheStatusLineKeepsTime) {
  // 64 bytes taken every 20 s: no wait nears the budget or the three quiet minutes.
  SendScene scene;
  scene.line.caller.room = 0;
  Deadline next = scene.machine.clock.now + 20s;
  scene.machine.clock.wait.JoinArrivals([&]() -> std::optional<Deadline> {
    if (scene.machine.clock.now >= next) {
      next += 20s;
      scene.line.caller.room += 64;
    }
    return next;
  });
  EXPECT_EQ(scene.SendUntilStopped(Uart16550::BatchSize + 400), -1) << "a reading caller ended";
  EXPECT_GE(scene.machine.clock.now, 120s);
  const std::string status = scene.machine.Row(25);
  EXPECT_NE(status.find("Time Left : " + std::to_string(MinutesRemaining())), std::string::npos)
      << status;
}

}  // namespace
