// The sysop's keys: ordinary keys pass through untouched, extended keys act and give 0.
#include "sysop/local_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session.h"
#include "base/stop.h"
#include "platform/keyboard.h"
#include "sysop/status_line.h"
#include "tests/unit/sysop/status_fixture.h"

namespace {

// Feeds single keys to HandleLocalKey and checks its return value, the session fields it changes
// and the status area it redraws. An extended key reaches it as a zero followed by a scan code,
// and both must be consumed by the one call. The area is drawn in SetUp, so a test can compare the
// screen before and after a key.
class LocalKeys : public StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    DrawStatusLine(true);
  }
  std::vector<std::uint8_t> Cells() { return {Screen().Cells().begin(), Screen().Cells().end()}; }
  // Columns 66 to 80, the end of the row: eleven for the label, three for the padded number and a
  // last one for a fourth digit.
  std::string TimeLeft() { return TextAt(66, 25, 15); }
};

TEST_F(LocalKeys, OrdinaryKeysPassThroughWithNoEffect) {
  const std::vector<std::uint8_t> before = Cells();
  for (std::uint8_t key : {std::uint8_t{'a'}, std::uint8_t{'Q'}, std::uint8_t{13}, std::uint8_t{27},
                           std::uint8_t{8}, std::uint8_t{255}}) {
    machine.keyboard.Type(std::string(1, static_cast<char>(key)));
    EXPECT_EQ(HandleLocalKey(), key);
  }
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(SessionInfo.MinutesLeft, 60);
  EXPECT_TRUE(machine.keyboard.Empty());
}

TEST_F(LocalKeys, F6TakesFiveMinutesBelowZero) {
  // 3 - 5 gives -2, which is kept and shown rather than held at zero. No time has passed on the
  // fake clock, so MinutesRemaining gives the same number.
  SessionInfo.MinutesLeft = 3;
  machine.keyboard.Extended(ScanCodes::F6);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_EQ(SessionInfo.MinutesLeft, -2);
  EXPECT_EQ(TimeLeft(), "Time Left : -2 ");
  EXPECT_EQ(MinutesRemaining(), -2);
}

TEST_F(LocalKeys, F7TwelveTimesGivesAnHourShownAfterEachPress) {
  for (int press = 1; press <= 12; ++press) {
    machine.keyboard.Extended(ScanCodes::F7);
    EXPECT_EQ(HandleLocalKey(), 0);
    const std::string shown = std::to_string(60 + 5 * press);
    // The number is padded to three places: the first press shows 65 after one blank, the eighth
    // shows 100 after none.
    EXPECT_EQ(TimeLeft(), "Time Left :" + std::string(3 - shown.size(), ' ') + shown + " ")
        << press;
  }
  EXPECT_EQ(SessionInfo.MinutesLeft, 120);
}

// 32764 + 5 would be 32769 and -32766 - 5 would be -32771, so both stop at the limit instead of
// wrapping to the other sign.
TEST_F(LocalKeys, MinutesLeftStopsAtTheEndsOf16Bits) {
  SessionInfo.MinutesLeft = 32764;
  machine.keyboard.Extended(ScanCodes::F7);
  HandleLocalKey();
  EXPECT_EQ(SessionInfo.MinutesLeft, 32767);
  SessionInfo.MinutesLeft = -32766;
  machine.keyboard.Extended(ScanCodes::F6);
  HandleLocalKey();
  EXPECT_EQ(SessionInfo.MinutesLeft, -32768);
}

TEST_F(LocalKeys, F9EndsTheDoorWithExitCode0AndNoMessage) {
  const std::vector<std::uint8_t> before = Cells();
  machine.keyboard.Extended(ScanCodes::F9);
  try {
    HandleLocalKey();
    // The stop arrives as an exception, so a plain return from HandleLocalKey has to be made a
    // failure here.
    FAIL() << "F9 did not stop the door";
  } catch (const DoorStopped& stopped) {
    EXPECT_EQ(stopped.exitCode, 0);
  }
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(machine.console.output, "");
}

TEST_F(LocalKeys, HomeFlipsTheStatusAreaInFull) {
  const std::string normal24 = machine.Row(24), normal25 = machine.Row(25);
  machine.keyboard.Extended(ScanCodes::Home);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_TRUE(SessionInfo.HelpLineShown);
  // The whole row is compared, so a normal text left beneath the help texts would show.
  EXPECT_EQ(machine.Row(25), Compose({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
  machine.keyboard.Extended(ScanCodes::Home);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_FALSE(SessionInfo.HelpLineShown);
  EXPECT_EQ(machine.Row(24), normal24);
  EXPECT_EQ(machine.Row(25), normal25);
}

TEST_F(LocalKeys, OtherExtendedKeysAreSwallowed) {
  const std::vector<std::uint8_t> before = Cells();
  // 13 and 'a' are ordinary key values too: left in the keyboard, they would be read next as Enter
  // or a letter.
  for (std::uint8_t scan :
       {ScanCodes::F1, ScanCodes::Up, std::uint8_t{0}, std::uint8_t{13}, std::uint8_t{'a'}}) {
    machine.keyboard.Extended(scan);
    EXPECT_EQ(HandleLocalKey(), 0) << int{scan};
    EXPECT_TRUE(machine.keyboard.Empty())
        << int{scan};  // the scan code is not left for the application
  }
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(SessionInfo.MinutesLeft, 60);
  EXPECT_FALSE(SessionInfo.HelpLineShown);
}

TEST_F(LocalKeys, ALoneZeroIsSwallowedWithoutWaiting) {
  // A zero normally announces a scan code. None follows here, and the call must return instead of
  // waiting for one. The string is built by length because a literal would end at the zero.
  machine.keyboard.Type(std::string(1, '\0'));
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_TRUE(machine.keyboard.Empty());
}

}  // namespace
