// The caller's lines in the wait loop: a card holding bytes its line could not take wakes
// the wait as soon as the line has room, a card holding nothing never waits for room, a flush
// ends the wait at once only when it sent bytes the line had held back (not an echo), and
// what the caller sent before a flush (an XOFF) is taken in before the door goes on, whether
// the wait polls or not.
#include "platform/linux/line/serial_lines.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/linux/host/clock.h"
#include "platform/linux/line/serial_setting.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t Com1 = 0x3F8;
constexpr std::uint8_t DataReady = 0x01, BatchEmpty = 0x40;  // line status
constexpr std::uint8_t Xoff = 0x13;

// Joins the wait after the lines: the caller reads everything just after the lines have
// flushed what they could and just before the wait sleeps.
struct ReadsBeforeTheSleep final : WaitParticipant {
  explicit ReadsBeforeTheSleep(int callerFd) : fd(callerFd) {}
  void BeforeSleep() override {
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }
  int fd;
};

// Joins after the lines with a descriptor that is ready at once: told whether the wait
// polled, and may have a key of its own waiting.
struct Probe final : WaitParticipant {
  Probe() { EXPECT_EQ(pipe(fds), 0); }
  ~Probe() override {
    for (int fd : fds) ::close(fd);
  }
  bool InputWaiting() override { return keyWaiting; }
  void WaitsFor(std::vector<WaitFor>& into) override {
    into.push_back({.fd = fds[1], .writable = true});
  }
  void Looked() override { polled = true; }
  int fds[2] = {-1, -1};
  bool keyWaiting = false;
  bool polled = false;
};

struct CallerOnSocket : ::testing::Test {
  CallerOnSocket() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string setting = "fd:" + std::to_string(ends[0]);
    lines = std::make_unique<SerialLines>(
        bus,
        [setting](const std::string& name) -> std::optional<std::string> {
          if (name == SerialSettingName(1)) return setting;
          return std::nullopt;
        },
        SerialLines::Hooks{[] { return HostEvent::None; }, {}, {}});
    bus.Out(Com1 + 4, 0x0B);  // DTR, RTS, OUT2: the line opens
    bus.Out(Com1 + 1, 0x01);  // the card listens
    wait.Join(*lines);
  }
  ~CallerOnSocket() override {
    wait.Leave(*lines);
    lines.reset();
    ::close(ends[1]);
  }
  // Writes to the card until the line is full and the card holds a batch it cannot send.
  void FillTheLine() {
    const std::vector<std::uint8_t> block(4096, 'x');
    for (int n = 0; n < 10000 && Holding() == false; ++n) bus.OutRun(Com1, block);
  }
  void DrainTheCaller() {
    char buffer[65536];
    while (::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }
  bool Holding() {
    lines->BeforeSleep();
    return (bus.In(Com1 + 5) & BatchEmpty) == 0;
  }
  std::vector<WaitFor> Waits() {
    std::vector<WaitFor> waits;
    lines->WaitsFor(waits);
    return waits;
  }
  bool WaitsForRoom() {
    const auto waits = Waits();
    return std::any_of(waits.begin(), waits.end(),
                       [this](const WaitFor& w) { return w.fd == ends[0] && w.writable; });
  }

  int ends[2] = {-1, -1};
  PcBus bus;
  std::unique_ptr<SerialLines> lines;
  WaitLoop wait;
};

TEST_F(CallerOnSocket, ANothingHoldingCardWaitsForInputOnly) {
  const auto waits = Waits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].fd, ends[0]);
  EXPECT_TRUE(waits[0].readable);
  EXPECT_FALSE(waits[0].writable) << "an idle door would be woken at once, again and again";
}

TEST_F(CallerOnSocket, AHeldBatchWakesTheWaitWhenTheLineHasRoom) {
  FillTheLine();
  ASSERT_TRUE(Holding());
  EXPECT_TRUE(WaitsForRoom());

  ReadsBeforeTheSleep caller(ends[1]);
  wait.Join(caller);
  const auto start = HostMonotonic();
  wait.IdleUntil(start + 30s);
  wait.Leave(caller);
  EXPECT_LT(HostMonotonic() - start, 30s) << "woken by the room, not the deadline";
  EXPECT_FALSE(Holding()) << "the batch went out after the wake";
  EXPECT_FALSE(WaitsForRoom());
}

TEST_F(CallerOnSocket, ALineThatTookTheHeldBatchBeforeTheSleepEndsTheWaitAtOnce) {
  FillTheLine();
  ASSERT_TRUE(Holding());
  DrainTheCaller();  // the caller reads everything before the door goes to sleep
  const auto start = HostMonotonic();
  wait.IdleUntil(start + 30s);
  EXPECT_LT(HostMonotonic() - start, 30s) << "the room was there before the sleep";
  EXPECT_FALSE(Holding());
  const auto again = HostMonotonic();
  wait.IdleUntil(again + 50ms);  // nothing held, nothing sent: a real sleep
  EXPECT_GE(HostMonotonic() - again, 50ms);
}

struct FlushCase {
  const char* name;
  bool heldBack;    // the card holds bytes the line refused: a sender may wait on them
  bool keyWaiting;  // another participant has input there already
  bool polls;       // the wait goes on to its poll
};

class FlushBeforeTheSleep : public CallerOnSocket,
                            public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushBeforeTheSleep, TakesInTheCallersXoffBeforeTheDoorGoesOn) {
  if (GetParam().heldBack) {
    FillTheLine();
    DrainTheCaller();  // room for the flush
  } else {
    bus.OutRun(Com1, std::vector<std::uint8_t>{'a'});  // an echo
  }
  ASSERT_EQ(::send(ends[1], &Xoff, 1, 0), 1);
  Probe probe;
  probe.keyWaiting = GetParam().keyWaiting;
  wait.Join(probe);
  wait.IdleUntil(HostMonotonic() + 30s);
  wait.Leave(probe);
  EXPECT_EQ(probe.polled, GetParam().polls);
  EXPECT_FALSE(Holding()) << "the flush sent the batch";
  ASSERT_NE(bus.In(Com1 + 5) & DataReady, 0) << "the XOFF waits in the card for the driver";
  EXPECT_EQ(bus.In(Com1), Xoff);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushBeforeTheSleep,
    ::testing::Values(FlushCase{"AnEchoLeavesTheLookToThePoll", false, false, true},
                      FlushCase{"AnEchoWithAKeyWaitingIsFollowedByARead", false, true, false},
                      FlushCase{"SendingHeldBytesEndsTheWaitAfterARead", true, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The caller stops reading while the door still sends: the flush before the sleep finds the
// line broken, and nothing on it could wake a wait any more (the caller's side is not
// readable). The wait ends at once with the carrier down instead of sleeping to its deadline;
// the wait after that sleeps its length.
TEST_F(CallerOnSocket, ALineFoundBrokenInTheFlushEndsTheWaitWithTheCarrierDown) {
  signal(SIGPIPE, SIG_IGN);  // as the Linux machine sets it
  ASSERT_NE(bus.In(Com1 + 6) & 0x80, 0) << "carrier while the caller is there";
  ::shutdown(ends[1], SHUT_RD);  // the door's next send is a broken pipe
  bus.Out(Com1, 'x');            // held in the card until the sleep
  const auto start = HostMonotonic();
  wait.IdleUntil(start + 10s);
  EXPECT_LT(HostMonotonic() - start, 5s) << "slept past the hangup";
  EXPECT_EQ(bus.In(Com1 + 6) & 0x80, 0) << "the carrier is seen down";
  const auto again = HostMonotonic();
  wait.IdleUntil(again + 50ms);  // told once: no spin on a line that is gone
  EXPECT_GE(HostMonotonic() - again, 50ms);
}

}  // namespace
