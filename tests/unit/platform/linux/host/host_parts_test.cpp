// The process's own services on Linux: raw mode on a pseudo-terminal, the clock's ticks,
// signals, and the shell.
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

using namespace std::chrono_literals;

namespace {

// Both ends belong to this object. The destructor skips an end that holds -1, so a test may close
// one early.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  // The assertion returns from this helper only, so a short write marks the test as failed while
  // its body carries on.
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    ::close(fds[1]);
    // Without the -1 the destructor would close the number again, when it might already belong to
    // another file.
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

// Compares the four flag words and the control characters one by one; c_line and the separate
// speed fields stay out of it.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalMode, RawModeAndTheOriginalSettingsBack) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  TerminalMode mode(pty.slave);
  ASSERT_TRUE(mode.EnterRaw());
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  // With ICRNL off a typed CR stays 0Dh instead of turning into LF, and with OPOST off the
  // terminal adds no CR to an LF on output.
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
  // The abort needs a process of its own. Terminal settings belong to the terminal and not to a
  // process, so the parent can read through its own descriptor what the child left behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalMode mode(pty.slave);
    // An ordinary exit fails the WIFSIGNALED check below, so a child that never reached raw mode
    // cannot pass for one that restored the settings.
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

// The rate follows from 1800B0h = 1,573,040 ticks in 24 hours, rounded down: one second gives
// 18.2, so 18, and one hour gives 65,543.33, so 65,543.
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
    // Taking the resize clears it, so one signal is reported once.
    EXPECT_FALSE(host.TakeResize());
    ::kill(getpid(), SIGTERM);
    EXPECT_EQ(host.PendingEvent(), HostEvent::Terminate);
    ::kill(getpid(), SIGHUP);
    EXPECT_EQ(host.PendingEvent(), HostEvent::Terminate);  // the first event stays
    char byte;
    EXPECT_EQ(::read(host.WakeFd(), &byte, 1), 1);
    host.Drain();
    // The wake descriptor must be non-blocking: once drained, the read has to fail at once instead
    // of waiting for a byte.
    EXPECT_LT(::read(host.WakeFd(), &byte, 1), 0);
    ::kill(getpid(), SIGPIPE);  // ignored, or this test would end here
  }
  // A new object starts with no event, although the one before it ended with Terminate pending.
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
    // A forked child inherits the parent's signal dispositions. Starting from the defaults, which
    // would end the process, shows that HostSignals itself leaves both signals harmless after its
    // destructor.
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

// The first candidate that is not empty wins; an empty shell value counts the same as none at all.
TEST(CommandInterpreter, ComspecThenShellThenBinSh) {
  EXPECT_EQ(CommandInterpreter("/bin/dash", std::string("/bin/bash")), "/bin/dash");
  EXPECT_EQ(CommandInterpreter("", std::string("/bin/bash")), "/bin/bash");
  EXPECT_EQ(CommandInterpreter("", std::string("")), "/bin/sh");
  EXPECT_EQ(CommandInterpreter("", std::nullopt), "/bin/sh");
}

TEST(LinuxProcesses, RunsOnTheTerminalGivenBackAndSaysWhenItCannotStart) {
  Pty pty;
  std::string events;
  // The callback captures this variable by reference, so the change to -1 further down reaches the
  // same LinuxProcesses object.
  int terminal = pty.slave;
  LinuxProcesses processes([](const std::string&) { return std::optional<std::string>(); },
                           {[&terminal] { return terminal; }, [&events] { events += "back "; },
                            [&events] { events += "raw "; },
                            [&events](int exited, const std::function<bool()>&) {
                              // The door's wait runs until the shell has ended.
                              pollfd ready{exited, POLLIN, 0};
                              // The descriptor turns readable when the shell has ended; the limit
                              // of 20 seconds turns a shell that hangs into a failure.
                              EXPECT_EQ(::poll(&ready, 1, 20000), 1);
                              events += "waited ";
                              return true;
                            }});
  const auto goesOn = [] { return true; };
  EXPECT_TRUE(processes.RunCommandInterpreter("true", goesOn));
  EXPECT_EQ(events, "back waited raw ");
  EXPECT_FALSE(processes.RunCommandInterpreter("/nonexistent/skarnvik-shell", goesOn));
  // The log grows over all the runs. A shell that cannot start adds "back raw " without "waited ":
  // the terminal is handed over and taken again, but there is nothing to wait for.
  EXPECT_EQ(events, "back waited raw back raw ");
  terminal = -1;  // headless: no shell, not even on the door's own standard input
  EXPECT_FALSE(processes.RunCommandInterpreter("true", goesOn));
  EXPECT_EQ(events, "back waited raw back raw ");
}

}  // namespace
