// The built door run under a pseudo-terminal as the sysop's console: a local visit from the
// name prompt to Q, F9, and SIGTERM; each must exit 0, log, and give the terminal back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/fake_machine.h"

namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class DoorOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("SKARNV.CFG", Configuration);
    Start("SKARNV.CFG");
  }

  static constexpr std::string_view Configuration =
      "GAP\r\nC:\\BBS\\NODE1\r\nThe Test Board\r\nSysop Sam\r\n0\r\n"
      "Welcome to the list\r\n10\r\n100\r\nY\r\nY\r\n";

  // The door as a local logon on a fresh 80x25 pseudo-terminal.
  void Start(const char* configuration) {
    ASSERT_TRUE(door_.Start({.arguments = {configuration, "/L"}}));
  }

  TerminalScreen& Screen() { return door_.Screen(Side::Sysop); }

  void LogOnAtTheMenu() {
    ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Please enter your name:", true));
    door_.Type(Side::Sysop, "Test Caller\r");
    ASSERT_TRUE(door_.WaitFor(Side::Sysop, "menu", true));
    ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Time Left", true));
  }

  void ExpectTerminalGivenBack() {
    EXPECT_TRUE(SameSettings(door_.TerminalSettingsAtStart(), door_.TerminalSettings()))
        << "the terminal's settings were not restored";
    const std::string& output = door_.Bytes(Side::Sysop);
    const std::size_t hidden = output.rfind("\x1b[?25l"), shown = output.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_TRUE(hidden == std::string::npos || hidden < shown) << "the cursor was left hidden";
    EXPECT_TRUE(Screen().Autowrap()) << "line wrap was left off";
    const std::size_t colour = output.rfind("\x1b[0;"), reset = output.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_TRUE(colour == std::string::npos || colour < reset) << "colours were not reset last";
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string log = directory_.Read("SKARNV.LOG"), line;
    for (char c : log) {
      if (c == '\r') continue;
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  static void ExpectLogLine(const std::string& line, const std::string& verb) {
    static const std::string stamp =
        " Skarnvik At [0-2][0-9]:[0-5][0-9]:[0-5][0-9] On "
        "[01][0-9]/[0-3][0-9]/20[0-9][0-9]";
    EXPECT_TRUE(std::regex_match(line, std::regex("Test Caller " + verb + stamp))) << line;
  }

  TemporaryDirectory directory_;
  DoorRun door_;
};

TEST_F(DoorOnPty, LocalVisitQuitsFromTheMenuAndLogsBothLines) {
  LogOnAtTheMenu();
  door_.Type(Side::Sysop, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  ExpectLogLine(lines[0], "Entered");
  ExpectLogLine(lines[1], "Exited");
}

TEST_F(DoorOnPty, F9EndsTheDoor) {
  LogOnAtTheMenu();
  door_.Type(Side::Sysop, "\x1b[20~");
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

TEST_F(DoorOnPty, SigtermEndsTheDoorWithTheTerminalRestored) {
  LogOnAtTheMenu();
  door_.Signal(SIGTERM);
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

TEST_F(DoorOnPty, SigtermAtTheNamePromptEndsTheDoorToo) {
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Please enter your name:", true));
  door_.Signal(SIGTERM);
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
}

TEST_F(DoorOnPty, EscapeAtTheNamePromptLeavesWithTheTerminalRestored) {
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Escape, or an empty line twice, leaves"));
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Please enter your name:", true));
  door_.Type(Side::Sysop, "\x1b");  // a lone Escape, as the terminal sends the key
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DoorOnPty, ClosingTheSysopsTerminalEndsTheDoorWithoutSpinning) {
  LogOnAtTheMenu();
  door_.HangUp(Side::Sysop);  // the terminal hangs up: SIGHUP, then EIO on every read and write
  EXPECT_EQ(door_.WaitForExit(), 0);
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

TEST_F(DoorOnPty, ASmallerTerminalIsRepaintedInFullAndOnlyWhatFitsIsDrawn) {
  LogOnAtTheMenu();
  const std::size_t fed = door_.Bytes(Side::Sysop).size();
  door_.Resize(12, 40);
  // What comes after the resize, on a terminal larger than the door was told of.
  std::unique_ptr<TerminalScreen> after;
  ASSERT_TRUE(door_.WaitUntil(
      [&] {
        after = std::make_unique<TerminalScreen>(25, 80);
        after->Feed(std::string_view(door_.Bytes(Side::Sysop)).substr(fed));
        std::string shown = after->Text(12);
        for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return shown.find("menu") != std::string::npos;
      },
      "repainted after the resize"));
  EXPECT_EQ(after->DrawnOutside(12, 40), 0) << "drawn outside a 40x12 terminal:\n" << after->Text();
  door_.Type(Side::Sysop, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectTerminalGivenBack();
}

// With no terminal to render on, messages go to standard error as UTF-8 and never to
// standard output; a local logon, which nobody could type a name for, ends at once.
TEST(DoorHeadless, LocalLogonWithoutATerminalEndsAtOnceWithOneLine) {
  TemporaryDirectory directory;
  directory.Write("SKARNV.CFG",
                  "GAP\r\nC:\\BBS\r\nBoard\r\nSysop\r\n0\r\nText\r\n10\r\n100\r\nY\r\nY\r\n");
  DoorRun door;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG", "/L"},
                          .sysopTerminal = false,
                          .environment = {{"SKARNV_SYSLOG", "off"}}}));
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(door.StandardError(),
            "\a\a\xe2\x96\xa0 ERROR: Local logon needs a terminal to type the name on!\r\n");
  EXPECT_EQ(door.StandardOutput(), "") << "standard output got bytes";
}

// Ends the door makes before or outside the menu: each still hands the terminal back.
class DoorFailsOnPty : public DoorOnPty {
 protected:
  void SetUp() override {}  // each test writes its files first, then starts the door
};

TEST_F(DoorFailsOnPty, AStartUpErrorIsShownAndTheTerminalGivenBack) {
  Start("NOPE.CFG");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_NE(Screen().Text().find("\u25A0 ERROR: Unable to open file 'NOPE.CFG'!"),
            std::string::npos)
      << Screen().Text();
  ExpectTerminalGivenBack();
  EXPECT_FALSE(directory_.Has("SKARNV.LOG"));
}

TEST_F(DoorFailsOnPty, ARunTimeErrorIsReportedWithItsNumberAsTheExitCode) {
  directory_.Write("SKARNV.CFG", Configuration);
  std::filesystem::create_directory(directory_.Path() / "SKARNV.LOG");  // the log cannot be opened
  Start("SKARNV.CFG");
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Please enter your name:", true));
  door_.Type(Side::Sysop, "Test Caller\r");
  EXPECT_EQ(door_.WaitForExit(), 5);
  EXPECT_NE(Screen().Text().find("Runtime error 5: "), std::string::npos) << Screen().Text();
  EXPECT_NE(Screen().Text().find("SKARNV.LOG"), std::string::npos) << Screen().Text();
  ExpectTerminalGivenBack();
}

// A start-up error on the sysop's terminal rings its two bells there, as it does on standard
// error (the screen is drawn first, then the bells rung since the last draw).
TEST(DoorOnPtyStart, AStartUpErrorRingsItsTwoBellsOnTheTerminal) {
  TemporaryDirectory directory;
  DoorRun door;
  ASSERT_TRUE(door.Start({.arguments = {"MISSING.CFG", "/L"}}));
  EXPECT_EQ(door.WaitForExit(), 0);
  ASSERT_TRUE(door.WaitFor(Side::Sysop, "ERROR: Unable to open file 'MISSING.CFG'!"));
  const std::string& bytes = door.Bytes(Side::Sysop);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 2) << bytes;
}

}  // namespace
