// The built door with a scripted caller on a socket, the sysop's console on a pty: the
// caller's screen, rebuilt by libvterm, must equal the door's local screen on rows 1-23
// (characters always, colours with ANSI on). A visit to the menu and Q, a hangup in the
// middle of a wait, Ctrl-S holding output until Ctrl-Q, a caller on standard input/output.
#include <gtest/gtest.h>

#if SKARNVIK_HAVE_LIBVTERM

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "platform/linux/cp437.h"
#include "tests/e2e/vterm_screen.h"
#include "tests/support/fake_machine.h"

namespace {

constexpr auto Patience = std::chrono::seconds(20);  // generous for a loaded machine
// The caller's terminal as tall as the door's window, so that both scroll alike.
constexpr int CallerRows = 23;

// StandardIoOnly: the caller's terminal is the door's only one (standard I/O and /dev/tty).
enum class CallerLine { ConnectUtf8, Descriptor, StandardIo, StandardIoOnly };

std::string DoorSys(bool ansi) {
  std::string text;
  for (int n = 1; n <= 52; ++n) {
    std::string line = "0";
    if (n == 1) line = "COM1:";
    if (n == 2) line = "19200";
    if (n == 10) line = "Ada Lovelace";
    if (n == 11) line = "London";
    if (n == 12) line = "555-123-4567";
    if (n == 15) line = "50";
    if (n == 19) line = "45";
    if (n == 20) line = ansi ? "GR" : "NG";
    text += line + "\r\n";
  }
  return text;
}

class RemoteDoor : public ::testing::Test {
 protected:
  void Start(CallerLine line, bool ansi) {
    ansi_ = ansi;
    dir_.Write("SKARNV.CFG",
               "GAP\r\n.\r\nTest BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n"
               "10\r\n100\r\nY\r\nN\r\n");
    dir_.Write("DOOR.SYS", DoorSys(ansi));
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);

    int ends[2] = {-1, -1};
    int listener = -1;
    std::string setting;
    if (line == CallerLine::ConnectUtf8) {
      listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(listener, 1), 0);
      ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
      setting = "connect:127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + ",utf8";
      utf8_ = true;
    } else if (line != CallerLine::StandardIoOnly) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      setting = line == CallerLine::Descriptor ? "fd:3" : "stdio";
    }
    if (line == CallerLine::StandardIoOnly) setting = "stdio";

    const std::string binary = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (login_tty(slave_) != 0) _exit(126);  // the sysop's console, /dev/tty
      if (line == CallerLine::Descriptor) dup2(ends[1], 3);
      if (line == CallerLine::StandardIo) {
        dup2(ends[1], STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
      }
      setenv("SKARNV_COM1", setting.c_str(), 1);
      execl(binary.c_str(), "skarnvik", "SKARNV.CFG", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (line == CallerLine::ConnectUtf8) {
      pollfd waiting{listener, POLLIN, 0};
      ASSERT_GT(::poll(&waiting, 1, 20000), 0) << "the door never connected";
      caller_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
    } else if (line == CallerLine::StandardIoOnly) {
      caller_ = master_;  // what the door sends to its terminal is all the caller's
      master_ = -1;
    } else {
      caller_ = ends[0];
      ::close(ends[1]);
    }
    ASSERT_GE(caller_, 0);
  }

  void TearDown() override {
    if (child_ > 0 && !status_) {
      ::kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, caller_})
      if (fd >= 0) ::close(fd);
  }

  // What a caller's terminal shows: a form feed clears it; code page 437 arrives as its
  // glyphs unless the line already sends UTF-8.
  void FeedCaller(std::string_view bytes) {
    callerBytes_.append(bytes);
    std::string text;
    for (char c : bytes) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte == 0x0C)
        text += "\x1b[H\x1b[2J";
      else if (byte >= 0x80 && !utf8_)
        AppendUtf8(text, Cp437Glyph(byte));
      else
        text.push_back(c);
    }
    callerScreen_.Feed(text);
  }

  // Reads both screens for up to the given time.
  void Pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {caller_, POLLIN, 0}};
    if (::poll(fds, caller_ >= 0 ? 2 : 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[8192];
    if (master_ >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) localScreen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (caller_ >= 0 && fds[1].revents != 0) {
      const ssize_t n = ::read(caller_, buffer, sizeof buffer);
      if (n > 0) FeedCaller(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }

  void WaitFor(const VtermScreen& screen, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (screen.Text(screen.Rows()).find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "never showed \"" << text << "\":\n"
                                                         << screen.Text(screen.Rows());
      Pump(std::chrono::milliseconds(100));
    }
  }

  std::string Differences() const {
    std::ostringstream out;
    int shown = 0;
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 80; ++column) {
        const ScreenCell local = localScreen_.At(column, row);
        const ScreenCell caller = callerScreen_.At(column, row);
        const bool same = local.glyph == caller.glyph && (!ansi_ || local.attr == caller.attr);
        if (!same && shown++ < 5)
          out << "(" << column << "," << row << ") local U+" << std::hex
              << static_cast<std::uint32_t>(local.glyph) << " attr " << int{local.attr}
              << ", caller U+" << static_cast<std::uint32_t>(caller.glyph) << " attr "
              << int{caller.attr} << std::dec << "\n";
      }
    return out.str();
  }

  // Both screens settle to the same rows 1-23, cell by cell.
  void ExpectSameScreens() {
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (!Differences().empty() && std::chrono::steady_clock::now() < until)
      Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(Differences(), "") << "local:\n"
                                 << localScreen_.Text(23) << "caller:\n"
                                 << callerScreen_.Text(23);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void HangUp() {
    ::close(caller_);
    caller_ = -1;
  }

  int WaitForExit(std::chrono::milliseconds* took = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    while (!status_) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() - start > Patience) {
        ADD_FAILURE() << "the door did not end:\n" << localScreen_.Text(25);
        return -1;
      }
      Pump(std::chrono::milliseconds(10));
    }
    if (took)
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
    for (int i = 0; i < 5; ++i) Pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(WIFEXITED(*status_));
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

  void AtTheMenu() {
    WaitFor(localScreen_, "Time Left");
    WaitFor(callerScreen_, "Q");
    ExpectSameScreens();
  }

  std::size_t LogLines() const {
    const std::string log = dir_.Read("SKARNV.LOG");
    std::size_t lines = 0;
    for (char c : log) lines += c == '\n';
    return lines;
  }

  TemporaryDirectory dir_;
  int master_ = -1, slave_ = -1, caller_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  termios before_{};  // the pty's settings before the door started
  bool ansi_ = true, utf8_ = false;
  VtermScreen localScreen_{25, 80};
  VtermScreen callerScreen_{CallerRows, 80};
  std::string callerBytes_;
};

struct VisitCase {
  const char* name;
  CallerLine line;
  bool ansi;
};

class RemoteVisit : public RemoteDoor, public ::testing::WithParamInterface<VisitCase> {};

TEST_P(RemoteVisit, TheMenuAndQ) {
  Start(GetParam().line, GetParam().ansi);
  AtTheMenu();
  EXPECT_EQ(callerBytes_.find("\x1b[", 0) != std::string::npos, GetParam().ansi)
      << "colour and cursor sequences only with ANSI on";
  Type("q");
  EXPECT_EQ(WaitForExit(), 0);
  ExpectSameScreens();
  EXPECT_NE(callerScreen_.Text(23).find("Returning you to the BBS"), std::string::npos)
      << callerScreen_.Text(23);
  EXPECT_EQ(LogLines(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RemoteVisit,
    ::testing::Values(VisitCase{"ConnectUtf8Ansi", CallerLine::ConnectUtf8, true},
                      VisitCase{"DescriptorAnsi", CallerLine::Descriptor, true},
                      VisitCase{"DescriptorPlain", CallerLine::Descriptor, false},
                      VisitCase{"StandardIoAnsi", CallerLine::StandardIo, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoteDoor, ACallerOnStandardIoNeverSeesTheLocalScreen) {
  Start(CallerLine::StandardIo, true);
  AtTheMenu();
  Type("q");
  EXPECT_EQ(WaitForExit(), 0);
  // The status area and the renderer's own sequences are the sysop's alone.
  EXPECT_EQ(callerBytes_.find("Time Left"), std::string::npos);
  EXPECT_EQ(callerBytes_.find("\x1b[?25"), std::string::npos);
  EXPECT_EQ(callerBytes_.find("\x1b[?7"), std::string::npos);
}

TEST_F(RemoteDoor, ACallerOnTheDoorsOnlyTerminalGetsItBackAsItWas) {
  Start(CallerLine::StandardIoOnly, true);
  WaitFor(callerScreen_, "[Q]");
  Type("q");
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(callerBytes_.find("Time Left"), std::string::npos) << "headless: no status area";
  EXPECT_EQ(callerBytes_.find("\x1b[?25"), std::string::npos);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

TEST_F(RemoteDoor, AHangupInTheMiddleOfAWaitEndsTheDoorAtOnce) {
  Start(CallerLine::Descriptor, true);
  AtTheMenu();
  HangUp();
  std::chrono::milliseconds took{};
  EXPECT_EQ(WaitForExit(&took), 0);
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_NE(localScreen_.Text(25).find("Loss of Carrier Detected!  Returning to BBS!"),
            std::string::npos)
      << localScreen_.Text(25);
  EXPECT_EQ(LogLines(), 1u) << "no Exited line after a forced end";
}

struct SignalCase {
  const char* name;
  int signal;
  bool carrierMessage;
};

class RemoteSignal : public RemoteDoor, public ::testing::WithParamInterface<SignalCase> {};

// SIGHUP is how hosts say the caller hung up; SIGTERM asks the door to end, silently.
TEST_P(RemoteSignal, EndsTheDoorAtOnce) {
  Start(CallerLine::StandardIo, true);
  AtTheMenu();
  ASSERT_EQ(::kill(child_, GetParam().signal), 0);
  std::chrono::milliseconds took{};
  EXPECT_EQ(WaitForExit(&took), 0);
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(localScreen_.Text(25).find("Loss of Carrier") != std::string::npos,
            GetParam().carrierMessage)
      << localScreen_.Text(25);
  EXPECT_EQ(LogLines(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, RemoteSignal,
                         ::testing::Values(SignalCase{"Sighup", SIGHUP, true},
                                           SignalCase{"Sigterm", SIGTERM, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoteDoor, CtrlSHoldsOutputUntilCtrlQ) {
  Start(CallerLine::Descriptor, true);
  AtTheMenu();
  const std::size_t before = callerBytes_.size();
  Type("a\x13");  // the credits, held at once
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) Pump(std::chrono::milliseconds(50));
  EXPECT_EQ(callerBytes_.size(), before) << "output reached the caller while held";
  Type("\x11");
  WaitFor(callerScreen_, "Press any key");
  ExpectSameScreens();
  EXPECT_GT(callerBytes_.size(), before + 200);
  ::kill(child_, SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace

#else
// The test script installs libvterm-dev; without it these tests fail rather than pass quietly.
TEST(RemoteDoor, NeedsLibvterm) { FAIL() << "libvterm-dev is not installed"; }
#endif
