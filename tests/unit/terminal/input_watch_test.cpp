// The watch inside DoorReadKey, on the virtual clock: quiet minutes, the time limit,
// midnight, and the host asking the door to end.
#include <gtest/gtest.h>

#include "base/session.h"
#include "base/stop.h"
#include "platform/keyboard.h"
#include "terminal/console.h"
#include "tests/support/fake_machine.h"

namespace {

struct Watch : ::testing::Test {
  TemporaryDirectory dir;
  FakeMachine machine;

  void StartSessionAt(int hour, int minute, int second) {
    machine.clock.SetTime(hour, minute, second);
    SessionInfo.SessionStart = {static_cast<std::uint16_t>(hour),
                                static_cast<std::uint16_t>(minute),
                                static_cast<std::uint16_t>(second)};
    Screen().SetWindow({1, 1, 80, 23});
  }
  // Runs DoorReadKey to its end; the exit code, or -1 when a key came back.
  int ReadUntilStopped(std::uint8_t* key = nullptr) {
    try {
      const std::uint8_t got = DoorReadKey();
      if (key != nullptr) *key = got;
      return -1;
    } catch (const DoorStopped& stop) {
      return stop.exitCode;
    }
  }
  bool ScreenShows(std::string_view text) const {
    for (int row = 1; row <= 23; ++row)
      if (machine.Row(row).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(Watch, ThreeQuietMinutesEndTheDoorAcrossMidnight) {
  StartSessionAt(23, 59, 30);
  EXPECT_EQ(ReadUntilStopped(), 0);
  EXPECT_TRUE(ScreenShows("Keyboard input time has expired!"));
  // Three quiet minutes of 61 seconds each, then the 1000 ms pause.
  EXPECT_GE(machine.clock.now, 180s);
  EXPECT_LE(machine.clock.now, 184s);
  ASSERT_FALSE(machine.clock.pauses.empty());
  EXPECT_EQ(machine.clock.pauses.back(), 1000ms);
  // It slept: about one idle wait a second, never a spin.
  EXPECT_LT(machine.clock.idleWaits, 200u);
}

TEST_F(Watch, AKeyAtTwoMinutesFiftyComesBackAndTheNextWaitStartsFromZero) {
  StartSessionAt(12, 0, 0);
  machine.keyboard.TypeAt(170s, "a");
  machine.keyboard.TypeAt(340s, "b");
  std::uint8_t key = 0;
  ASSERT_EQ(ReadUntilStopped(&key), -1);
  EXPECT_EQ(key, 'a');
  ASSERT_EQ(ReadUntilStopped(&key), -1);
  EXPECT_EQ(key, 'b');
  EXPECT_TRUE(machine.clock.pauses.empty());
}

TEST_F(Watch, NoTimeLeftEndsAtOnceUnlessAKeyIsWaiting) {
  StartSessionAt(10, 0, 0);
  SessionInfo.MinutesLeft = 0;
  machine.keyboard.Type("k");
  std::uint8_t key = 0;
  ASSERT_EQ(ReadUntilStopped(&key), -1);
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(ReadUntilStopped(), 0);
  EXPECT_TRUE(ScreenShows("Sorry, your time has expired!"));
  EXPECT_EQ(machine.clock.now, 1000ms);  // no waiting, only the pause
}

TEST_F(Watch, TheTimeLimitIsNoticedWhileWaiting) {
  StartSessionAt(10, 0, 0);
  SessionInfo.MinutesLeft = 2;
  machine.keyboard.TypeAt(100s, "x");  // resets the quiet minutes, not the session clock
  machine.keyboard.TypeAt(200s, "y");
  EXPECT_EQ(ReadUntilStopped(), -1);
  EXPECT_EQ(ReadUntilStopped(), 0);
  EXPECT_TRUE(ScreenShows("Sorry, your time has expired!"));
  EXPECT_GE(machine.clock.now, 120s);
  EXPECT_LT(machine.clock.now, 123s);
}

TEST_F(Watch, TheEndMessageStandsOnRow23InYellow) {
  StartSessionAt(10, 0, 0);
  SessionInfo.MinutesLeft = 0;
  ASSERT_EQ(ReadUntilStopped(), 0);
  EXPECT_EQ(machine.Row(23), "");  // the line end after the message scrolled it up
  EXPECT_EQ(machine.Row(22), "Sorry, your time has expired!");
  EXPECT_EQ(machine.AttrAt(1, 22), 0x0E);
}

TEST_F(Watch, ATerminateRequestEndsTheWaitWithoutAMessage) {
  StartSessionAt(10, 0, 0);
  machine.host.event = HostEvent::Terminate;
  EXPECT_EQ(ReadUntilStopped(), 0);
  EXPECT_FALSE(ScreenShows("expired"));
  EXPECT_TRUE(machine.clock.pauses.empty());
}

TEST_F(Watch, EachQuietMinuteRedrawsTheStatusLine) {
  StartSessionAt(10, 0, 0);
  SessionInfo.UserName = "Ada";
  machine.keyboard.TypeAt(125s, "k");
  ASSERT_EQ(ReadUntilStopped(), -1);
  // Drawn at the start and at the ticks after 61 and 122 seconds, not when the key came.
  EXPECT_NE(machine.Row(24).find("Time On  :   2"), std::string::npos) << machine.Row(24);
  EXPECT_NE(machine.Row(25).find("Time Left : 58"), std::string::npos) << machine.Row(25);
}

TEST_F(Watch, ASysopKeyStartsTheQuietMinutesAgain) {
  StartSessionAt(10, 0, 0);
  machine.keyboard.Extended(ScanCodes::F7, 170s);
  EXPECT_EQ(ReadUntilStopped(), 0);
  EXPECT_TRUE(ScreenShows("Keyboard input time has expired!"));
  EXPECT_GE(machine.clock.now, 170s + 180s);
  EXPECT_LE(machine.clock.now, 170s + 184s);
  EXPECT_EQ(SessionInfo.MinutesLeft, 65);
}
