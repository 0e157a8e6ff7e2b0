// The sysop's chat and shell, end to end: the built door with a caller on a socket and the
// sysop's console on a pty. The sysop chats in the split layout (words wrap, a half
// scrolls), the caller answers, Escape ends it; the sysop drops to a shell, runs a command
// and exits. At each step the caller's screen, rebuilt by libvterm, equals the sysop's rows
// 1-23, and after Escape and after the shell it is the screen from before F10 or Alt+D.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

// The caller's terminal as tall as the door's window, so that both scroll alike.
constexpr int CallerRows = 23;
constexpr std::string_view F10 = "\x1b[21~", AltD =
                                                 "\x1b"
                                                 "d";

struct ChatAndShell : ::testing::Test {
  void SetUp() override {
    dir.Write("SKARNV.CFG", ConfigText());
    dir.Write("DOOR.SYS", DoorSysText(true, "38400"));
    ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"},
                            .caller = CallerLine::Descriptor,
                            .callerRows = CallerRows,
                            .environment = {{"COMSPEC", "/bin/sh"}, {"PS1", "$ "}},
                            .unsetEnvironment = {"ENV"}}));
    ASSERT_TRUE(door.WaitFor(Side::Sysop, "Time Left"));
    ASSERT_TRUE(door.WaitFor(Side::Caller, "[Q]"));
  }
  TerminalScreen& Local() { return door.Screen(Side::Sysop); }
  TerminalScreen& Caller() { return door.Screen(Side::Caller); }

  // The sysop's screen as it stands now, kept for later.
  std::unique_ptr<TerminalScreen> Snapshot() {
    auto screen = std::make_unique<TerminalScreen>(25, 80);
    screen->Feed(door.Bytes(Side::Sysop));
    return screen;
  }
  // Waits until the caller's rows 1-23 equal the screen's, colours included; but for the
  // two cells at the end of row 23, which no repaint reaches and which a clear in the
  // colour in force leaves blank.
  void ExpectCallerShows(const TerminalScreen& screen, std::string_view step) {
    const auto differences = [&] {
      std::string found = ScreenDifferences(screen, Caller(), 22, true);
      for (int column = 1; column <= 80; ++column) {
        const ScreenCell want = screen.At(column, 23), shown = Caller().At(column, 23);
        if (want.glyph != shown.glyph || (column <= 78 && want.attr != shown.attr))
          found += "row 23 column " + std::to_string(column) + "\n";
      }
      return found;
    };
    (void)door.WaitUntil([&] { return differences().empty(); }, step);
    EXPECT_EQ(differences(), "") << step << "\nexpected:\n"
                                 << screen.Text(23) << "caller:\n"
                                 << Caller().Text(23);
  }
  void ExpectSameScreens(std::string_view step) {
    const auto differences = [&] { return ScreenDifferences(Local(), Caller(), 23, true); };
    (void)door.WaitUntil([&] { return differences().empty(); }, step);
    EXPECT_EQ(differences(), "") << step << "\nlocal:\n"
                                 << Local().Text(23) << "caller:\n"
                                 << Caller().Text(23);
  }
  bool RowIs(TerminalScreen& screen, int row, std::string_view text) {
    return screen.Row(row) == text;
  }

  TemporaryDirectory dir;
  DoorRun door;
};

TEST_F(ChatAndShell, TheSysopChatsThenShellsAndTheCallerGetsTheScreenBackEachTime) {
  ExpectSameScreens("the menu");
  const auto atTheMenu = Snapshot();

  door.Type(Side::Sysop, F10);
  ASSERT_TRUE(door.WaitFor(Side::Caller, "[ Chat Mode ]"));
  // "boards" would reach column 80: it moves down whole to the next row.
  const std::string first =
      "The sysop is here and would like a quick word with you about the lists of ";
  door.Type(Side::Sysop, first + "boards today\r");
  ASSERT_TRUE(door.WaitUntil([&] { return RowIs(Local(), 2, "boards today"); }, "wrapped"));
  EXPECT_EQ(Local().Row(1), first.substr(0, first.size() - 1));
  ExpectSameScreens("a wrapped word");

  door.Type(Side::Caller, "Hello sysop!\r");
  ASSERT_TRUE(door.WaitUntil([&] { return RowIs(Local(), 12, "Hello sysop!"); }, "the caller"));
  EXPECT_EQ(Caller().At(1, 12).attr, 0x0B) << "the caller types in light cyan";
  ExpectSameScreens("the caller's half");

  // Eight more lines fill the sysop's half; the tenth line end scrolls rows 7-10 up.
  for (int n = 3; n <= 10; ++n) door.Type(Side::Sysop, "line " + std::to_string(n) + "\r");
  door.Type(Side::Sysop, "on row five");
  ASSERT_TRUE(door.WaitUntil([&] { return RowIs(Local(), 5, "on row five"); }, "scrolled"));
  EXPECT_EQ(Local().Row(1), "line 7");
  EXPECT_EQ(Local().Row(4), "line 10");
  EXPECT_EQ(Local().Row(6), "");
  EXPECT_EQ(Local().At(1, 1).attr, 0x0F) << "the sysop types in white";
  ExpectSameScreens("the sysop's half scrolled");

  door.Settle(std::chrono::milliseconds(100));  // the last key is not an Escape's sequence
  door.Type(Side::Sysop, "\x1b");
  ExpectCallerShows(*atTheMenu, "the menu again after Escape");
  ExpectSameScreens("after Escape");

  door.Type(Side::Sysop, AltD);
  ASSERT_TRUE(door.WaitFor(Side::Caller, "Your sysop has dropped to DOS....."));
  ASSERT_TRUE(door.WaitFor(Side::Sysop, "Type EXIT to return to the door....."));
  ASSERT_TRUE(door.WaitUntil([&] { return RowIs(Local(), 2, "$"); }, "prompted"));
  door.Type(Side::Sysop, "echo ran in $((6 * 7))\r");
  ASSERT_TRUE(door.WaitFor(Side::Sysop, "ran in 42"));
  EXPECT_EQ(door.Bytes(Side::Caller).find("ran in"), std::string::npos)
      << "the shell is the sysop's alone";
  door.Type(Side::Sysop, "exit\r");
  ExpectCallerShows(*atTheMenu, "the menu again after the shell");
  ExpectSameScreens("after the shell");
  EXPECT_EQ(Local().Text(25).find("ran in 42"), std::string::npos) << "drawn afresh";

  door.Type(Side::Caller, "q");
  EXPECT_EQ(door.WaitForExit(), 0);
  const termios after = door.TerminalSettings();
  EXPECT_EQ(after.c_lflag, door.TerminalSettingsAtStart().c_lflag);
}

}  // namespace
