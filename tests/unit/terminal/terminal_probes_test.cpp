// The ANSI question to the caller's terminal and its timed wait for a caller's byte: what
// counts as an answer, how long each speed waits, and carrier loss in the wait. (The UTF-8
// question is tested with the editors that read what follows it, in the scenario tests.)
#include "terminal/terminal_probes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/session.h"
#include "base/stop.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

namespace {

constexpr std::string_view Probe = "\x1b[6n\b \b\b \b\b \b\b \b";

struct AnsiProbe : ::testing::Test {
  void SetUp() override {
    Screen().SetWindow({1, 1, 80, 23});
    SessionInfo.BaudRate = 0;
    machine.clock.SetTime(10, 0, 0);
  }
  // A caller on COM1 at a speed, with ANSI off.
  void Remote(std::int32_t speed) {
    line = std::make_unique<FakeLine>(machine, 1);
    SessionInfo.BaudRate = speed;
    SessionInfo.AnsiEnabled = false;
    SerialOpen(1);
    SerialConfigure(speed, 8, 0, 1);
  }
  FakeEndpoint& Caller() { return line->caller; }
  const std::string& Sent() {
    machine.bus.BeforeSleep();
    return line->caller.sent;
  }
  // Runs what until it returns (-1) or stops the door (its exit code).
  static int Run(const std::function<void()>& what) {
    try {
      what();
      return -1;
    } catch (const DoorStopped& stopped) {
      return stopped.exitCode;
    }
  }

  FakeMachine machine;
  std::unique_ptr<FakeLine> line;
};

TEST_F(AnsiProbe, ALocalSessionTakesAnsiWithoutAsking) {
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(machine.clock.now, 0ms);
}

struct ProbeCase {
  const char* name;
  std::int32_t speed;
  std::optional<std::chrono::milliseconds> answerAt;
  bool ansi;
  std::chrono::milliseconds least, most;  // how long the question took
};

struct ProbeTiming : AnsiProbe, ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTiming, AnAnswerBeginningWithEscapeInTimeMeansAnsi) {
  const ProbeCase& c = GetParam();
  Remote(c.speed);
  Caller().Type("junk");  // in the ring from before: not an answer
  machine.clock.IdleUntil(machine.clock.now);
  ASSERT_TRUE(SerialCharReady());
  if (c.answerAt) Caller().TypeAt(*c.answerAt, "\x1b[12;40R");
  EXPECT_EQ(DetectAnsi(), c.ansi);
  EXPECT_GE(machine.clock.now, c.least);
  EXPECT_LE(machine.clock.now, c.most);
  EXPECT_EQ(Sent(), Probe);
  EXPECT_FALSE(SerialCharReady()) << "the answer is not input";
}

// 18 ticks a second at 18.2 a second: n seconds last about n x 0.99 s.
INSTANTIATE_TEST_SUITE_P(
    Speeds, ProbeTiming,
    ::testing::Values(ProbeCase{"SilentAt1200", 1200, {}, false, 5850ms, 6000ms},
                      ProbeCase{"SilentAt9600", 9600, {}, false, 2900ms, 3000ms},
                      ProbeCase{"AnsweredAtOnce", 9600, 200ms, true, 1100ms, 1260ms},
                      ProbeCase{"SlowAt1200InTime", 1200, 4500ms, true, 5400ms, 5560ms},
                      ProbeCase{"SlowAt9600TooLate", 9600, 4500ms, false, 2900ms, 3000ms}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AnsiProbe, AnOtherByteIsNoAnswerAndIsTakenAway) {
  Remote(9600);
  Caller().TypeAt(100ms, "x1");
  EXPECT_FALSE(DetectAnsi());
  EXPECT_EQ(WaitRemoteChar(1), '1');
}

TEST_F(AnsiProbe, CarrierLossInTheWaitEndsTheDoorWithoutAMessage) {
  Remote(9600);
  Caller().HangUpAt(1500ms);
  EXPECT_EQ(Run([] { WaitRemoteChar(5); }), 0);
  EXPECT_LT(machine.clock.now, 1600ms);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(machine.Row(row), "") << row;
}

}  // namespace
