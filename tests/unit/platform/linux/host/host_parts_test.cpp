// The Linux machine's host-facing parts: key reading with the Escape gap, raw mode on a
// pseudo-terminal, the clock's ticks, signals, console, and the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/host/clock.h"
#include "platform/linux/host/processes.h"
#include "platform/linux/host/signals.h"
#include "platform/linux/host/terminal_mode.h"
#include "platform/linux/local/keyboard.h"
#include "platform/linux/local/standard_output.h"
#include "platform/linux/vt/cp437.h"
#include "platform/pc/screen_memory.h"

using namespace std::chrono_literals;

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

struct Pty {
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1, slave = -1;
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string ReadKeys(LinuxKeyboard& keyboard) {
  std::string keys;
  while (keyboard.KeyPressed()) keys.push_back(static_cast<char>(keyboard.ReadKey()));
  return keys;
}

TEST(LinuxKeyboard, ALoneEscapeWaitsForTheGapOnTheMonotonicClock) {
  Pipe pipe;
  std::chrono::milliseconds now{1000};
  LinuxKeyboard keyboard(pipe.fds[0], [&now] { return now; }, {});
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 0);  // no key: nothing, and no wait
  pipe.Send("\x1b");
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.EscapeDeadline(), std::optional<Deadline>(1040ms));
  now += 39ms;
  EXPECT_FALSE(keyboard.KeyPressed());
  now += 1ms;
  EXPECT_EQ(ReadKeys(keyboard), "\x1b");
  EXPECT_EQ(keyboard.EscapeDeadline(), std::nullopt);
  // A sequence that arrives in two reads inside the gap is one key.
  pipe.Send("\x1b[2");
  EXPECT_FALSE(keyboard.KeyPressed());
  now += 20ms;
  pipe.Send("0~a");
  EXPECT_EQ(ReadKeys(keyboard), std::string("\0\x43"
                                            "a",
                                            3));
}

TEST(LinuxKeyboard, ReportsAHangupOnceAndStopsReading) {
  Pipe pipe;
  int hangups = 0;
  LinuxKeyboard keyboard(
      pipe.fds[0], [] { return 0ms; }, [&hangups] { ++hangups; });
  pipe.Send("q");
  pipe.CloseWriter();
  EXPECT_EQ(ReadKeys(keyboard), "q");
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(hangups, 1);
  EXPECT_EQ(keyboard.Fd(), -1);
}

TEST(TerminalMode, RawModeAndTheOriginalSettingsBack) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  TerminalMode mode(pty.slave);
  ASSERT_TRUE(mode.EnterRaw());
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | INLCR | IGNCR), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  mode.Restore();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));

  TerminalMode none(-1);
  EXPECT_FALSE(none.EnterRaw());
  none.Restore();  // nothing saved: nothing done
  Pipe pipe;
  EXPECT_FALSE(TerminalMode(pipe.fds[0]).EnterRaw());  // not a terminal
}

TEST(TerminalMode, AnAbortStillGivesTheSettingsBack) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalMode mode(pty.slave);
    if (!mode.EnterRaw()) _exit(1);
    std::abort();  // no unwinding, no destructors
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(LinuxClock, BiosTicksRunAtTheTimersRate) {
  EXPECT_EQ(BiosTicksAt(0), 0u);
  EXPECT_EQ(BiosTicksAt(1000), 18u);
  EXPECT_EQ(BiosTicksAt(3'600'000), 65'543u);
  EXPECT_EQ(BiosTicksAt(43'200'000), 786'520u);  // noon: half of the day's 1800B0h
}

TEST(HostSignals, TerminateAndHangupAreEventsThatWakeTheIdleWait) {
  {
    HostSignals host;
    EXPECT_EQ(host.PendingEvent(), HostEvent::None);
    ::kill(getpid(), SIGWINCH);
    EXPECT_TRUE(host.TakeResize());
    EXPECT_FALSE(host.TakeResize());
    ::kill(getpid(), SIGTERM);
    EXPECT_EQ(host.PendingEvent(), HostEvent::Terminate);
    ::kill(getpid(), SIGHUP);
    EXPECT_EQ(host.PendingEvent(), HostEvent::Terminate);  // the first event stays
    char byte;
    EXPECT_EQ(::read(host.WakeFd(), &byte, 1), 1);
    host.Drain();
    EXPECT_LT(::read(host.WakeFd(), &byte, 1), 0);
    ::kill(getpid(), SIGPIPE);  // ignored, or this test would end here
  }
  HostSignals host;
  EXPECT_EQ(host.PendingEvent(), HostEvent::None);
  ::kill(getpid(), SIGHUP);
  EXPECT_EQ(host.PendingEvent(), HostEvent::SysopHangup);
  setenv("SKARNVIK_TEST_VALUE", "x y", 1);
  EXPECT_EQ(host.Environment("SKARNVIK_TEST_VALUE"), std::optional<std::string>("x y"));
  EXPECT_EQ(host.Environment("SKARNVIK_TEST_UNSET"), std::nullopt);
}

TEST(HostSignals, AHangupDuringTheDoorsOwnEndDoesNotKillIt) {
  // Hosts send SIGHUP right after closing the line; the door may be ending already.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    { HostSignals host; }
    ::kill(getpid(), SIGHUP);
    ::kill(getpid(), SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

TEST(LinuxConsole, HeadlessOutputIsUtf8AndLiveOutputGoesToTheScreen) {
  ScreenMemory screen;
  Pipe pipe;
  bool live = false;
  int flushes = 0;
  LinuxConsole console(
      screen, [&live] { return live; }, [&flushes] { ++flushes; }, pipe.fds[1]);
  console.WriteStandardOutput("\a\a\xfe Bad line\r\n");
  char buffer[64] = {};
  const ssize_t n = ::read(pipe.fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "\a\a\xe2\x96\xa0 Bad line\r\n");
  EXPECT_EQ(screen.Bells(), 0u);
  live = true;
  console.WriteStandardOutput("\a\xfe ok");
  EXPECT_EQ(screen.Cells()[0], 0xFE);
  EXPECT_EQ(screen.Bells(), 1u);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{5, 1}));
  EXPECT_EQ(flushes, 1);
}

TEST(Cp437, TextForStandardErrorKeepsLineControls) {
  EXPECT_EQ(Cp437TextToUtf8("a\tb\x01\x7f\xb3\xff"),
            "a\tb\xe2\x98\xba\xe2\x8c\x82\xe2\x94\x82\xc2\xa0");
  for (int byte = 128; byte < 256; ++byte)  // every upper glyph reads back as its byte
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(byte))), byte) << byte;
}

TEST(CommandInterpreter, ComspecThenShellThenBinSh) {
  EXPECT_EQ(CommandInterpreter("/bin/dash", std::string("/bin/bash")), "/bin/dash");
  EXPECT_EQ(CommandInterpreter("", std::string("/bin/bash")), "/bin/bash");
  EXPECT_EQ(CommandInterpreter("", std::string("")), "/bin/sh");
  EXPECT_EQ(CommandInterpreter("", std::nullopt), "/bin/sh");
}

TEST(LinuxProcesses, RunsOnTheTerminalGivenBackAndSaysWhenItCannotStart) {
  Pty pty;
  std::string events;
  int terminal = pty.slave;
  LinuxProcesses processes([](const std::string&) { return std::optional<std::string>(); },
                           {[&terminal] { return terminal; }, [&events] { events += "back "; },
                            [&events] { events += "raw "; },
                            [&events](int exited) {
                              // The door's wait runs until the shell has ended.
                              pollfd ready{exited, POLLIN, 0};
                              EXPECT_EQ(::poll(&ready, 1, 20000), 1);
                              events += "waited ";
                            }});
  EXPECT_TRUE(processes.RunCommandInterpreter("true"));
  EXPECT_EQ(events, "back waited raw ");
  EXPECT_FALSE(processes.RunCommandInterpreter("/nonexistent/skarnvik-shell"));
  EXPECT_EQ(events, "back waited raw back raw ");
  terminal = -1;  // headless: no shell, not even on the door's own standard input
  EXPECT_FALSE(processes.RunCommandInterpreter("true"));
  EXPECT_EQ(events, "back waited raw back raw ");
}

}  // namespace
