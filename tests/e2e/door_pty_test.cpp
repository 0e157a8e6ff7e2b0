// The built door run under a pseudo-terminal as the sysop's console: a local visit from the
// name prompt to Q, F9, and SIGTERM; each must exit 0, log, and give the terminal back as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "tests/e2e/vt_screen.h"
#include "tests/support/fake_machine.h"

namespace {

constexpr auto Patience = std::chrono::seconds(20);  // generous for a loaded CI machine

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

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
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    const std::string binary = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      ::close(master_);
      if (login_tty(slave_) != 0) _exit(126);
      execl(binary.c_str(), "skarnvik", configuration, "/L", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The slave stays open here, so the pty outlives the door and its settings can be read.
  }

  void TearDown() override {
    if (child_ > 0 && !status_) {
      ::kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  // Reads what the door sends for up to the given time; false when nothing came.
  bool Pump(std::chrono::milliseconds wait) {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
  }

  // Waits until the terminal shows the text (any letter case).
  void WaitForScreen(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (Lower(screen_.Text()).find(Lower(text)) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), until)
          << "the screen never showed \"" << text << "\":\n"
          << screen_.Text();
      Pump(std::chrono::milliseconds(200));
    }
  }

  void Type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The door's exit code once it has ended, reading its output meanwhile.
  int WaitForExit() {
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (!status_) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the door did not end:\n" << screen_.Text();
        return -1;
      }
      Pump(std::chrono::milliseconds(50));
    }
    while (Pump(std::chrono::milliseconds(0))) {
    }
    EXPECT_TRUE(WIFEXITED(*status_)) << "ended by signal " << WTERMSIG(*status_);
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

  void LogOnAtTheMenu() {
    WaitForScreen("Please enter your name:");
    Type("Test Caller\r");
    WaitForScreen("menu");
    WaitForScreen("Time Left");
  }

  void ExpectTerminalGivenBack() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(SameSettings(before_, after)) << "the terminal's settings were not restored";
    const std::size_t hidden = output_.rfind("\x1b[?25l"), shown = output_.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_TRUE(hidden == std::string::npos || hidden < shown) << "the cursor was left hidden";
    EXPECT_TRUE(screen_.autowrap) << "line wrap was left off";
    const std::size_t colour = output_.rfind("\x1b[0;"), reset = output_.rfind("\x1b[0m");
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
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  termios before_{};
  std::string output_;
  VtScreen screen_;
};

TEST_F(DoorOnPty, LocalVisitQuitsFromTheMenuAndLogsBothLines) {
  LogOnAtTheMenu();
  Type("q");
  EXPECT_EQ(WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  ExpectLogLine(lines[0], "Entered");
  ExpectLogLine(lines[1], "Exited");
}

TEST_F(DoorOnPty, F9EndsTheDoor) {
  LogOnAtTheMenu();
  Type("\x1b[20~");
  EXPECT_EQ(WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

TEST_F(DoorOnPty, SigtermEndsTheDoorWithTheTerminalRestored) {
  LogOnAtTheMenu();
  ASSERT_EQ(::kill(child_, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(), 0);
  ExpectTerminalGivenBack();
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

TEST_F(DoorOnPty, SigtermAtTheNamePromptEndsTheDoorToo) {
  WaitForScreen("Please enter your name:");
  ASSERT_EQ(::kill(child_, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(), 0);
  ExpectTerminalGivenBack();
}

}  // namespace

namespace {

TEST_F(DoorOnPty, ClosingTheSysopsTerminalEndsTheDoorWithoutSpinning) {
  LogOnAtTheMenu();
  ::close(master_);  // the terminal hangs up: SIGHUP, then EIO on every read and write
  master_ = -1;
  const auto until = std::chrono::steady_clock::now() + Patience;
  int status = 0;
  while (waitpid(child_, &status, WNOHANG) != child_) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the door did not end on a hangup";
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 20);
  }
  status_ = status;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 1u);
  ExpectLogLine(lines[0], "Entered");
}

}  // namespace

namespace {

TEST_F(DoorOnPty, ASmallerTerminalIsRepaintedInFullAndOnlyWhatFitsIsDrawn) {
  LogOnAtTheMenu();
  winsize small{};
  small.ws_row = 12;
  small.ws_col = 40;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);  // the kernel sends the door SIGWINCH
  VtScreen smallScreen(12, 40);
  const auto until = std::chrono::steady_clock::now() + Patience;
  std::size_t fed = output_.size();
  while (Lower(smallScreen.Text()).find("menu") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no repaint after the resize";
    Pump(std::chrono::milliseconds(200));
    smallScreen.Feed(std::string_view(output_).substr(fed));
    fed = output_.size();
  }
  EXPECT_EQ(smallScreen.outOfRange, 0) << "drawn outside a 40x12 terminal";
  Type("q");
  EXPECT_EQ(WaitForExit(), 0);
  ExpectTerminalGivenBack();
}

// With no terminal to render on, messages go to standard error as UTF-8 and never to
// standard output; the door still ends cleanly on SIGTERM.
TEST(DoorHeadless, MessagesGoToStandardErrorAndSigtermEndsIt) {
  TemporaryDirectory directory;
  directory.Write("SKARNV.CFG",
                  "GAP\r\nC:\\BBS\r\nBoard\r\nSysop\r\n0\r\nText\r\n10\r\n100\r\nY\r\nY\r\n");
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string binary = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    const int none = ::open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execl(binary.c_str(), "skarnvik", "SKARNV.CFG", "/L", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::string errors;
  const auto until = std::chrono::steady_clock::now() + Patience;
  while (errors.find("name:") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd readable{err[0], POLLIN, 0};
    if (::poll(&readable, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    errors.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_NE(errors.find("\xe2\x96\xa0 Local Logon"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Please enter your name: "), std::string::npos) << errors;
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char byte;
  EXPECT_EQ(::read(out[0], &byte, 1), 0) << "standard output got bytes";
  ::close(out[0]);
  ::close(err[0]);
}

}  // namespace

namespace {

// Ends the door makes before or outside the menu: each still hands the terminal back.
class DoorFailsOnPty : public DoorOnPty {
 protected:
  void SetUp() override {}  // each test writes its files first, then starts the door
};

TEST_F(DoorFailsOnPty, AStartUpErrorIsShownAndTheTerminalGivenBack) {
  Start("NOPE.CFG");
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_NE(screen_.Text().find("\u25A0 ERROR: Unable to open file 'NOPE.CFG'!"), std::string::npos)
      << screen_.Text();
  ExpectTerminalGivenBack();
  EXPECT_FALSE(directory_.Has("SKARNV.LOG"));
}

TEST_F(DoorFailsOnPty, ARunTimeErrorIsReportedWithItsNumberAsTheExitCode) {
  directory_.Write("SKARNV.CFG", Configuration);
  std::filesystem::create_directory(directory_.Path() / "SKARNV.LOG");  // the log cannot be opened
  Start("SKARNV.CFG");
  WaitForScreen("Please enter your name:");
  Type("Test Caller\r");
  EXPECT_EQ(WaitForExit(), 5);
  EXPECT_NE(screen_.Text().find("Runtime error 5: "), std::string::npos) << screen_.Text();
  EXPECT_NE(screen_.Text().find("SKARNV.LOG"), std::string::npos) << screen_.Text();
  ExpectTerminalGivenBack();
}

}  // namespace
