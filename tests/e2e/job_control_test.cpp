// The door stopped and continued from a shell with job control, as the sysop's Ctrl-Z and fg
// do: while stopped the terminal is back in its normal mode; after fg the door takes it
// again in raw mode and draws the whole screen afresh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/fake_machine.h"

namespace {

using namespace std::chrono_literals;

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A tiny job-control shell on the pty: runs the door as its foreground job; when the job
// stops it takes the terminal back and tells the test, then on the test's word puts the job
// in the foreground again and continues it. Exits with the door's exit code.
[[noreturn]] void RunShell(int slave, int toTest, int fromTest) {
  if (login_tty(slave) != 0) _exit(120);
  signal(SIGTTOU, SIG_IGN);  // a shell hands the terminal around from the background
  const std::string binary = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
  const pid_t door = fork();
  if (door == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execl(binary.c_str(), "skarnvik", "SKARNV.CFG", "/L", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(door, door);
  tcsetpgrp(0, door);
  if (write(toTest, &door, sizeof door) != sizeof door) _exit(121);
  for (;;) {
    int status = 0;
    if (waitpid(door, &status, WUNTRACED) < 0) _exit(122);
    if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 123);
    tcsetpgrp(0, getpgrp());
    char word = 's';
    if (write(toTest, &word, 1) != 1 || read(fromTest, &word, 1) != 1) _exit(124);
    tcsetpgrp(0, door);
    kill(door, SIGCONT);
  }
}

class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("SKARNV.CFG",
                     "GAP\r\n.\r\nBoard\r\nSysop\r\n0\r\nText\r\n10\r\n100\r\nY\r\nY\r\n");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    int toTest[2], fromTest[2];
    ASSERT_EQ(pipe2(toTest, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromTest, O_CLOEXEC), 0);
    shell_ = fork();
    ASSERT_GE(shell_, 0);
    if (shell_ == 0) {
      ::close(master_);
      RunShell(slave_, toTest[1], fromTest[0]);
    }
    ::close(toTest[1]);
    ::close(fromTest[0]);
    fromShell_ = toTest[0];
    toShell_ = fromTest[1];
    ASSERT_TRUE(ReadShell(&door_, sizeof door_));
  }
  void TearDown() override {
    if (shell_ > 0 && !ended_) {
      ::kill(door_, SIGKILL);
      ::kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, fromShell_, toShell_})
      if (fd >= 0) ::close(fd);
  }

  // Reads the door's terminal output for a moment.
  void Pump(std::chrono::milliseconds wait) {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }
  // Reads the terminal until the output from the offset on holds the text.
  bool WaitForOutput(const std::string& text, std::size_t from = 0) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump(100ms);
    }
    return true;
  }
  bool ReadShell(void* into, std::size_t size) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      pollfd readable{fromShell_, POLLIN, 0};
      if (::poll(&readable, 1, 50) > 0) return ::read(fromShell_, into, size) == ssize_t(size);
      Pump(0ms);
    }
    return false;
  }
  bool Raw() const {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ICANON | ECHO)) == 0;
  }

  TemporaryDirectory directory_;
  int master_ = -1, slave_ = -1, fromShell_ = -1, toShell_ = -1;
  pid_t shell_ = -1, door_ = -1;
  bool ended_ = false;
  termios cooked_{};
  std::string output_;
};

TEST_F(JobControl, SigtstpGivesTheTerminalBackAndSigcontTakesItAgainWithARepaint) {
  ASSERT_TRUE(WaitForOutput("Please enter your name:"));
  ASSERT_EQ(::write(master_, "Test Caller\r", 12), 12);
  ASSERT_TRUE(WaitForOutput("Time Left"));
  ASSERT_TRUE(Raw());

  ASSERT_EQ(::kill(door_, SIGTSTP), 0);
  char word = 0;
  ASSERT_TRUE(ReadShell(&word, 1)) << "the door did not stop";
  termios stopped{};
  ASSERT_EQ(tcgetattr(slave_, &stopped), 0);
  EXPECT_TRUE(SameSettings(stopped, cooked_)) << "the terminal stayed raw while stopped";
  Pump(200ms);
  EXPECT_NE(output_.rfind("\x1b[?25h"), std::string::npos) << "the cursor stayed hidden";

  const std::size_t mark = output_.size();
  ASSERT_EQ(::write(toShell_, "c", 1), 1);  // fg
  EXPECT_TRUE(WaitForOutput("Time Left", mark)) << "no repaint after fg";
  EXPECT_TRUE(Raw()) << "raw mode not taken again after fg";

  ASSERT_EQ(::write(master_, "q", 1), 1);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (waitpid(shell_, &status, WNOHANG) != shell_) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the door did not end";
    Pump(50ms);
  }
  ended_ = true;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
