// The drop to a shell: what the caller is told, the local screen while the shell runs, the
// caller's bytes kept for afterwards, the directory given back, both screens as before, and
// the ends: a shell that will not start, a directory gone, a caller gone.
#include "sysop/drop_to_dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/current_attr.h"
#include "platform/keyboard.h"
#include "sysop/local_keys.h"
#include "sysop/status_line.h"
#include "terminal/console.h"
#include "tests/unit/sysop/chat_fixture.h"

namespace {

// Drives the drop to a shell from the sysop's key to the return, with no real shell. A test queues
// a key on the fake keyboard and calls HandleLocalKey, which comes back only once the shell has
// ended. What happens in between is done in whileRunning, the hook the fake runs in place of the
// shell, so the hook and later keys must be set up before the call. Tests that expect the door to
// end wrap the call in Run and check the exit code.
struct DropToShell : ChatFixture {
  void SetUp() override {
    ChatFixture::SetUp();
    DrawStatusLine(true);
  }
  TemporaryDirectory dir;
};

TEST_F(DropToShell, TheCallerIsToldAndGetsTheScreenBackWithWhatTheyTypedMeanwhile) {
  Remote(9600, true);
  // SetUp drew the area before the remote line was set up, so it is drawn again before its rows
  // are kept as the expected ones.
  DrawStatusLine(true);
  DrawCallersScreen();
  const std::vector<std::uint8_t> before = Cells();
  const std::vector<std::string> status = Rows(24, 25);
  const CursorPosition cursor = Screen().Cursor();
  machine.host.environment["COMSPEC"] = "/bin/zsh";
  std::vector<std::string> rowsDuring, statusDuring;
  std::uint8_t attrDuring = 0;
  std::string sentDuring;
  // Runs in the middle of HandleLocalKey: it copies what both sides see at that moment, then lets
  // three bytes from the caller arrive.
  machine.processes.whileRunning = [&] {
    rowsDuring = Rows(1, 3);
    statusDuring = Rows(24, 25);
    attrDuring = machine.AttrAt(1, 1);
    sentDuring = Sent();
    Caller().Type("xyz");
  };
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(HandleLocalKey(), 0);

  EXPECT_EQ(machine.processes.runs, std::vector<std::string>{"/bin/zsh"});
  EXPECT_EQ(rowsDuring, (std::vector<std::string>{"Type EXIT to return to the door.....", "", ""}));
  EXPECT_EQ(attrDuring, 0x07);
  EXPECT_EQ(statusDuring, status) << "the status area stays";
  EXPECT_TRUE(
      sentDuring.ends_with("\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40m"
                           "Your sysop has dropped to DOS.....\x1b[0;37;40m\r\n"
                           "\x1b[0;1;33;40m"));
  EXPECT_EQ(sentDuring.find("Type EXIT"), std::string::npos) << "the sysop's words alone";

  // sentDuring is the start of everything sent, so cutting off its length leaves what went out
  // after the shell: the repaint.
  const std::string repaint = Sent().substr(sentDuring.size());
  // Attribute 0x05 is magenta on black, 0;35;40 in ANSI. The clear is done in it, the first cell
  // switches to its own colour, and the end goes back to 0x05.
  EXPECT_TRUE(repaint.starts_with("\x1b[0;35;40m\x1b[2J\x1b[H\x1b[0;1;33;44mWelcome")) << repaint;
  EXPECT_TRUE(repaint.ends_with("\x1b[0;35;40m \b\x1b[23;15H"));
  EXPECT_EQ(Repainted(Cells()), Repainted(before));
  EXPECT_EQ(Screen().Cursor(), cursor);
  EXPECT_EQ(CurrentAttr, 0x05);
  EXPECT_EQ(DoorReadKey(), 'x');
  EXPECT_EQ(DoorReadKey(), 'y');
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(DropToShell, AShellThatCannotStartIsPassedOverWithoutAWord) {
  Write("Hello");
  const std::vector<std::uint8_t> before = Cells();
  machine.processes.startable = false;
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(HandleLocalKey(), 0);
  // The fake notes the attempt even when the start fails, so there is an entry although nothing
  // ran.
  EXPECT_EQ(machine.processes.runs, std::vector<std::string>{""}) << "no COMSPEC: the host picks";
  EXPECT_EQ(machine.console.output, "");
  EXPECT_EQ(Repainted(Cells()), Repainted(before));
}

TEST_F(DropToShell, TheDirectoryIsGivenBack) {
  const std::filesystem::path home = std::filesystem::current_path();
  // The hook moves the test's own process, so the directory really has changed by the time the
  // shell ends.
  machine.processes.whileRunning = [] { std::filesystem::current_path("/"); };
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_EQ(std::filesystem::current_path(), home);
}

TEST_F(DropToShell, ADirectoryGoneMeanwhileIsARunTimeError) {
  const std::filesystem::path sub = std::filesystem::current_path() / "NODE1";
  std::filesystem::create_directory(sub);
  std::filesystem::current_path(sub);
  // Steps out before removing, so that the directory removed is not the current one.
  machine.processes.whileRunning = [&sub] {
    std::filesystem::current_path(sub.parent_path());
    std::filesystem::remove(sub);
  };
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(Run([] { HandleLocalKey(); }), 3);
  EXPECT_EQ(machine.console.output,
            "Runtime error 3: cannot change to directory " + sub.string() + ": Path not found\r\n");
}

TEST_F(DropToShell, ACallerWhoHangsUpMeanwhileEndsTheDoorWithTheCarrierMessage) {
  Remote(9600, true);
  Write("Hello");
  machine.processes.whileRunning = [this] { Caller().HangUp(); };
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(Run([] { HandleLocalKey(); }), 0);
  EXPECT_EQ(RowText(22), "Loss of Carrier Detected!  Returning to BBS!");
  // A repaint sends 22 rows of 80 cells and 78 of row 23, 1838 characters, so fewer than 100 shows
  // none was tried.
  EXPECT_LT(Caller().dropped, 100u) << "no repaint for a line with nobody on it";
  EXPECT_EQ(machine.processes.hungUp, 1) << "the shell is hung up, not waited for";
}

TEST_F(DropToShell, SigtermMeanwhileHangsTheShellUpAndEndsTheDoor) {
  Remote(9600, true);
  machine.processes.whileRunning = [this] { machine.host.event = HostEvent::Terminate; };
  machine.keyboard.Extended(ScanCodes::AltD);
  EXPECT_EQ(Run([] { HandleLocalKey(); }), 0);
  EXPECT_EQ(machine.processes.hungUp, 1);
}

TEST_F(DropToShell, InsideChatTheChatScreenComesBack) {
  Write("Before chat");
  const std::vector<std::uint8_t> before = Cells();
  // One HandleLocalKey call plays all of this: F10 opens the chat, the timed keys are read inside
  // it, and Escape at 20s ends it, after the rows were copied at 10s.
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(1s, "Hi");
  machine.keyboard.Extended(ScanCodes::AltD, 2s);
  machine.keyboard.TypeAt(3s, "!");
  std::vector<std::string> duringShell, afterShell;
  machine.processes.whileRunning = [&] { duringShell = Rows(1, 1); };
  At(10s, [&] { afterShell = Rows(1, 11); });
  machine.keyboard.TypeAt(20s, "\x1b");
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_EQ(duringShell, std::vector<std::string>{"Type EXIT to return to the door....."});
  ASSERT_EQ(afterShell.size(), 11u);
  // The "!" typed after the shell joins the "Hi" typed before it, so the chat's cursor came back
  // as well as its text.
  EXPECT_EQ(afterShell[0], "Hi!");
  EXPECT_EQ(afterShell[10].substr(32, 13), "[ Chat Mode ]");
  EXPECT_EQ(Repainted(Cells()), Repainted(before));
}

}  // namespace
