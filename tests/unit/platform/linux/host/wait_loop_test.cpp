// The wait loop: participants asked in order, woken by readable and writable descriptors,
// by input already there, by a deadline of their own, told of a descriptor closed under them,
// told when the poll has looked at their descriptors and when no look follows the flush.
#include "platform/linux/host/wait_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/linux/host/clock.h"

using namespace std::chrono_literals;

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void Fill() {
    const std::string block(4096, 'x');
    while (::write(fds[1], block.data(), block.size()) > 0) {
    }
  }
  int fds[2] = {-1, -1};
};

// Records every call as "name:what" in a log shared by all participants.
struct Recorder final : WaitParticipant {
  Recorder(std::string participantName, std::string& sharedLog)
      : name(std::move(participantName)), log(sharedLog) {}
  void BeforeSleep() override { log += name + ":before "; }
  bool InputWaiting() override { return inputWaiting; }
  std::optional<Deadline> OwnDeadline() override { return ownDeadline; }
  void WaitsFor(std::vector<WaitFor>& into) override {
    for (const WaitFor& wait : waits) into.push_back(wait);
  }
  void Arrived(const WaitArrival& arrival) override {
    log += name + ":" + std::to_string(arrival.fd) + (arrival.readable ? "r" : "") +
           (arrival.writable ? "w" : "") + (arrival.hungUp ? "h" : "") +
           (arrival.closed ? "c" : "") + " ";
    if (onArrival) onArrival();
  }
  void AfterWake() override { log += name + ":after "; }
  void Looked() override { log += name + ":looked "; }
  void NoLookFollows() override { log += name + ":nolook "; }

  std::string name;
  std::string& log;
  bool inputWaiting = false;
  std::optional<Deadline> ownDeadline;
  std::vector<WaitFor> waits;
  std::function<void()> onArrival;
};

// Time the wait took, in milliseconds of the host's monotonic clock.
template <typename Wait>
std::chrono::milliseconds Timed(Wait wait) {
  const auto start = HostMonotonic();
  wait();
  return HostMonotonic() - start;
}

}  // namespace

TEST(WaitLoop, ParticipantsAreAskedInTheOrderTheyJoinedAndToldWhatArrived) {
  Pipe input, output;
  std::string log;
  Recorder line("line", log), terminal("terminal", log);
  line.waits = {{.fd = output.fds[1], .writable = true}};  // room in an empty pipe: at once
  terminal.waits = {{.fd = input.fds[0], .readable = true}};
  WaitLoop wait;
  wait.Join(line);
  wait.Join(terminal);
  wait.Join(line);  // joining twice keeps the first place
  ASSERT_EQ(::write(input.fds[1], "k", 1), 1);

  EXPECT_LT(Timed([&] { wait.IdleUntil(HostMonotonic() + 60s); }), 30s);
  const std::string in = std::to_string(input.fds[0]), out = std::to_string(output.fds[1]);
  EXPECT_EQ(log, "line:before terminal:before line:looked terminal:looked line:" + out +
                     "w terminal:" + in + "r line:after terminal:after ");

  // Gone from the loop: neither its hooks nor its descriptors count any more.
  log.clear();
  wait.Leave(line);
  wait.IdleUntil(HostMonotonic());
  EXPECT_EQ(log, "terminal:before terminal:looked terminal:" + in + "r terminal:after ");
}

TEST(WaitLoop, SleepsUntilTheEarliestDeadlineOrNotAtAll) {
  std::string log;
  Recorder keys("keys", log), line("line", log);
  WaitLoop wait;
  wait.Join(keys);
  wait.Join(line);

  // A key already decoded: nothing is waited for and nothing is taken in after.
  keys.inputWaiting = true;
  EXPECT_LT(Timed([&] { wait.IdleUntil(HostMonotonic() + 60s); }), 30s);
  EXPECT_EQ(log, "keys:before line:before keys:nolook line:nolook ");
  keys.inputWaiting = false;

  // A held ESC to decide wakes the loop before the door's own deadline.
  keys.ownDeadline = HostMonotonic() + 50ms;
  const auto took = Timed([&] { wait.IdleUntil(HostMonotonic() + 60s); });
  EXPECT_GE(took, 40ms);
  EXPECT_LT(took, 30s);

  // A deadline that has passed returns at once; a later one of a participant does not delay it.
  keys.ownDeadline = HostMonotonic() + 60s;
  EXPECT_LT(Timed([&] { wait.IdleUntil(HostMonotonic() - 1ms); }), 30s);

  // Pausing sleeps the whole length, whatever is waiting, with the hooks round it.
  log.clear();
  keys.inputWaiting = true;
  EXPECT_GE(Timed([&] { wait.Pause(60ms); }), 55ms);
  EXPECT_EQ(log, "keys:before line:before keys:nolook line:nolook keys:after line:after ");
}

TEST(WaitLoop, AFullLineDoesNotWakeForWritableButItsReaderDoes) {
  Pipe pipe;
  pipe.Fill();
  std::string log;
  Recorder line("line", log);
  line.waits = {{.fd = pipe.fds[1], .writable = true}};
  WaitLoop wait;
  wait.Join(line);
  EXPECT_GE(Timed([&] { wait.IdleUntil(HostMonotonic() + 80ms); }), 70ms);
  EXPECT_EQ(log.find(std::to_string(pipe.fds[1])), std::string::npos) << log;

  // The reader goes away: that wakes the wait as a hangup (a pipe says no more than that).
  ::close(pipe.fds[0]);
  pipe.fds[0] = -1;
  log.clear();
  EXPECT_LT(Timed([&] { wait.IdleUntil(HostMonotonic() + 60s); }), 30s);
  EXPECT_EQ(log, "line:before line:looked line:" + std::to_string(pipe.fds[1]) + "h line:after ");
}

TEST(WaitLoop, ADescriptorClosedUnderAParticipantIsReportedAndAHandlerMayLeave) {
  std::string log;
  Recorder stale("stale", log), later("later", log);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  stale.waits = {{.fd = fds[0], .readable = true}};
  later.waits = {{.fd = fds[1], .readable = true}};
  WaitLoop wait;
  wait.Join(stale);
  wait.Join(later);
  stale.onArrival = [&] { wait.Leave(later); };  // a handler takes another out of the loop
  EXPECT_LT(Timed([&] { wait.IdleUntil(HostMonotonic() + 60s); }), 30s);
  EXPECT_EQ(log, "stale:before later:before stale:looked later:looked stale:" +
                     std::to_string(fds[0]) + "c stale:after ");
}
