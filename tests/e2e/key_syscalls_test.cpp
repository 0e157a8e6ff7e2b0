// What a caller's key costs the built door in system calls, counted by strace: a caller on a
// socket types at the add's first question, one key at a time, each echoed to the caller and
// drawn on the sysop's terminal, beside a plain echo loop on a socket that costs three (the
// poll, the read, the write). The door's wake for a key is its wait's poll, the read of the
// caller's socket, the echo's write and the local terminal's write.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"
#include "tests/support/syscall_trace.h"

namespace {

constexpr std::string_view Keys = "abcdefghijkl";
constexpr int CallerFd = 3;  // the door's end of the caller's socket
constexpr auto Patience = std::chrono::seconds(20);

// The anchor: a process that echoes what arrives on its socket.
class EchoLoop {
 public:
  EchoLoop() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      ::close(ends[0]);
      char buffer[256];
      for (;;) {
        pollfd ready{ends[1], POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) continue;
        const ssize_t n = ::read(ends[1], buffer, sizeof buffer);
        if (n <= 0) _exit(0);
        if (::write(ends[1], buffer, static_cast<std::size_t>(n)) != n) _exit(1);
      }
    }
    ::close(ends[1]);
    fd_ = ends[0];
    childFd_ = ends[1];
  }
  ~EchoLoop() {
    if (fd_ >= 0) ::close(fd_);
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  EchoLoop(const EchoLoop&) = delete;
  EchoLoop& operator=(const EchoLoop&) = delete;

  pid_t Pid() const { return child_; }
  int ChildFd() const { return childFd_; }
  // Sends the byte and waits for its echo.
  bool Echoes(char c) {
    if (::write(fd_, &c, 1) != 1) return false;
    pollfd ready{fd_, POLLIN, 0};
    char back = 0;
    return ::poll(&ready, 1, 20000) == 1 && ::read(fd_, &back, 1) == 1 && back == c;
  }

 private:
  pid_t child_ = -1;
  int fd_ = -1, childFd_ = -1;
};

// Waits until the process is back in its wait, having done all a key asked of it.
::testing::AssertionResult BackInItsWait(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + Patience;
  while (!SleepsInPoll(pid)) {
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << pid << " never went back to its wait";
    ::poll(nullptr, 0, 1);
  }
  return ::testing::AssertionSuccess();
}

// The wakes for the keys counted: the first key, 'w', is typed just after strace attached,
// and whether its wake shows whole depends on where the attach found the process.
std::vector<std::vector<std::string>> ForTheKeys(std::vector<std::vector<std::string>> wakes) {
  std::erase_if(wakes, [](const std::vector<std::string>& wake) {
    return std::any_of(wake.begin(), wake.end(), [](const std::string& call) {
      return call.starts_with("read(") && call.find(", \"w\",") != std::string::npos;
    });
  });
  return wakes;
}

struct Costs {
  std::size_t least = 0, median = 0, most = 0;
  std::vector<std::string> medianWake;
};

Costs CostsOf(const std::vector<std::vector<std::string>>& wakes) {
  std::vector<std::size_t> sizes;
  for (const auto& wake : wakes) sizes.push_back(wake.size());
  Costs costs;
  if (sizes.empty()) return costs;
  std::vector<std::size_t> sorted = sizes;
  std::sort(sorted.begin(), sorted.end());
  costs.least = sorted.front();
  costs.median = sorted[sorted.size() / 2];
  costs.most = sorted.back();
  const auto at = std::find(sizes.begin(), sizes.end(), costs.median) - sizes.begin();
  costs.medianWake = wakes[static_cast<std::size_t>(at)];
  return costs;
}

void Show(const char* who, const Costs& costs, std::size_t keys) {
  std::cout << who << ": " << keys << " keys, system calls a key min/median/max " << costs.least
            << "/" << costs.median << "/" << costs.most << "; the median key:\n";
  for (const std::string& call : costs.medianWake) std::cout << "  " << call << "\n";
}

TEST(KeySyscalls, AKeyAtALineInputCostsTheDoorAtMostFourSystemCalls) {
  if (!SyscallTrace::Available()) GTEST_SKIP() << "no strace that may attach here";

  EchoLoop echo;
  ASSERT_GT(echo.Pid(), 0);
  ASSERT_TRUE(BackInItsWait(echo.Pid()));
  SyscallTrace echoTrace;
  ASSERT_TRUE(echoTrace.Attach(echo.Pid()));
  ASSERT_TRUE(echo.Echoes('w'));  // not counted: see ForTheKeys
  ASSERT_TRUE(BackInItsWait(echo.Pid()));
  for (char key : Keys) {
    ASSERT_TRUE(echo.Echoes(key));
    ASSERT_TRUE(BackInItsWait(echo.Pid()));
  }
  const auto echoWakes = ForTheKeys(WakesForBytes(echoTrace.Detach(), echo.ChildFd()));

  TemporaryDirectory dir;
  dir.Write("SKARNV.CFG", ConfigText());
  dir.Write("DOOR.SYS", DoorSysText(true, "38400"));
  DoorRun door;
  ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"}, .caller = CallerLine::Descriptor}));
  ASSERT_TRUE(door.WaitFor(Side::Sysop, "Time Left"));
  ASSERT_TRUE(door.WaitFor(Side::Caller, "[Q]"));
  door.Type(Side::Caller, "e");
  ASSERT_TRUE(door.WaitFor(Side::Caller, "Name of the BBS"));
  ASSERT_TRUE(door.WaitFor(Side::Sysop, "Name of the BBS"));
  ASSERT_TRUE(BackInItsWait(door.Pid()));
  ASSERT_EQ(ThreadsOf(door.Pid()), 1) << "one thread is all strace follows here";

  std::string typed;
  const auto typeAndSee = [&](char key) {
    typed += key;
    door.Type(Side::Caller, std::string(1, key));
    // Seen on both screens, and the door asleep again: each key costs what it costs alone.
    return door.WaitFor(Side::Caller, "> " + typed) && door.WaitFor(Side::Sysop, "> " + typed) &&
           BackInItsWait(door.Pid());
  };
  SyscallTrace doorTrace;
  ASSERT_TRUE(doorTrace.Attach(door.Pid()));
  ASSERT_TRUE(typeAndSee('w'));
  for (char key : Keys) ASSERT_TRUE(typeAndSee(key));
  const auto doorWakes = ForTheKeys(WakesForBytes(doorTrace.Detach(), CallerFd));

  const Costs echoCosts = CostsOf(echoWakes), doorCosts = CostsOf(doorWakes);
  Show("plain echo loop", echoCosts, echoWakes.size());
  Show("door at a line input", doorCosts, doorWakes.size());
  ASSERT_EQ(echoWakes.size(), Keys.size()) << "the count finds every key of the anchor";
  EXPECT_EQ(echoCosts.most, 3u) << "poll, read, write";
  ASSERT_EQ(doorWakes.size(), Keys.size());
  EXPECT_LE(doorCosts.most, 4u) << "the wait's poll, the read, the echo, the local screen";
}

}  // namespace
