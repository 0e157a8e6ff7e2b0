// Whole remote visits on the fake machine with a caller on COM1: the menu and Q, hangups
// and host signals in the middle of a wait, Ctrl-S holding output, a line that cannot open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"

namespace {

// Runs whole door visits on a virtual clock and checks what each side saw. A test first schedules
// the caller's keys, a hangup or a change of the line at set times, then calls Run, which returns
// when the door has ended. The clock asks the scheduled sources for their next moment while the
// door waits, so a visit of a minute needs no real minute. Afterwards the test reads the bytes
// sent to the caller, the local screen, the log and the clock.
struct RemoteVisit : ::testing::Test {
  RemoteVisit() { visit.dir.Write("DOOR.SYS", DoorSysText(true)); }
  int Run() { return visit.Run({"SKARNV.CFG"}); }
  // Makes something happen at a virtual time, waking the door's wait for it.
  void At(std::chrono::milliseconds at, std::function<void()> what) {
    // Copies of the lambda share this flag through the pointer, so the event fires once however
    // the callable is copied.
    auto done = std::make_shared<bool>(false);
    visit.machine.clock.wait.JoinArrivals(
        [this, at, what, done]() -> std::optional<std::chrono::milliseconds> {
          if (*done) return std::nullopt;
          // Not due yet: the answer is the time to wake at, so the virtual clock can jump there.
          // After firing, the source answers nullopt and asks for no more wakes.
          if (visit.machine.clock.now < at) return at;
          *done = true;
          what();
          return visit.machine.clock.now;  // as a signal would, it wakes the wait at once
        });
  }
  std::size_t Count(const std::string& text, const std::string& what) const {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The order of these members matters: the line is built on visit.machine and caller refers into
  // the line, so visit must come first.
  DoorVisit visit;
  FakeLine line{visit.machine, 1};
  FakeEndpoint& caller = line.caller;
};

TEST_F(RemoteVisit, MenuAndQuitOverTheLine) {
  caller.TypeAt(5s, "q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(caller.line.speed, 2400);
  EXPECT_NE(caller.sent.find("Q\x1b[0;37;40m\r\n"), std::string::npos)
      << "the echoed answer, then the line end in grey";
  EXPECT_TRUE(caller.sent.ends_with("\x1b[0;37;40m")) << "the exit leaves the caller in grey";
  // Bit 0 of the modem control register is DTR. The exact value also demands that RTS (bit 1) and
  // OUT2 (bit 3) are off.
  EXPECT_EQ(line.uart.ModemControl(), 0x01) << "closed with DTR kept for the BBS";
  // COM1 uses IRQ 4, which the PC maps to interrupt 8 + 4 = 0x0C.
  EXPECT_EQ(visit.machine.bus.GetVector(0x0C), nullptr) << "the old vector is back";
  const auto log = visit.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("Exited"), std::string::npos);
}

TEST_F(RemoteVisit, AnAutoLineAsksTheTerminalFirstAndErasesTheQuestion) {
  line.UseUtf8Filter(true);
  // The two reports put the cursor at column 1 and then at column 2. The two bytes C3 A4 thus took
  // one column; a terminal showing them as two characters would report column 3.
  caller.TypeAt(100ms, "\x1b[1;1R\x1b[1;2R");  // one column: UTF-8
  caller.TypeAt(5s, "q");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(caller.sent.starts_with("\x1b[6n\xc3\xa4\x1b[6n\b \b\x1b[2J\x1b[H"))
      << "the question and its erasure before the first screen: "
      << ::testing::PrintToString(caller.sent.substr(0, 40));
  EXPECT_EQ(visit.ScreenText().find("[6n"), std::string::npos) << "nothing of it shows locally";
  EXPECT_NE(caller.sent.find("Q\x1b[0;37;40m\r\n"), std::string::npos);
}

TEST_F(RemoteVisit, AQuestionThatWaitsForTheLineDoesNotEndTheVisitForTime) {
  // In the afternoon, on a line whose modem raises CTS two seconds after the door starts.
  visit.machine.clock.SetTime(14, 0, 0);
  line.UseUtf8Filter(true);
  caller.cts = false;
  At(2s, [this] { caller.cts = true; });
  // The reports arrive 100 ms after CTS rises, so they can answer a question that was held back
  // until then.
  caller.TypeAt(2100ms, "\x1b[1;1R\x1b[1;2R");
  caller.TypeAt(5s, "q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(visit.ScreenText().find("Sorry, your time has expired!"), std::string::npos);
  EXPECT_TRUE(caller.sent.starts_with("\x1b[6n\xc3\xa4\x1b[6n\b \b\x1b[2J"))
      << "asked once the line was ready: " << ::testing::PrintToString(caller.sent.substr(0, 40));
  EXPECT_NE(caller.sent.find("Q\x1b[0;37;40m\r\n"), std::string::npos) << "the caller got in";
}

TEST_F(RemoteVisit, AHangupInTheMiddleOfAWaitEndsTheDoorWithinASecond) {
  caller.HangUpAt(40s);
  EXPECT_EQ(Run(), 0);
  EXPECT_LT(visit.machine.clock.now, 41s);
  EXPECT_NE(visit.ScreenText().find("Loss of Carrier Detected!  Returning to BBS!"),
            std::string::npos);
  EXPECT_TRUE(visit.machine.clock.pauses.empty()) << "carrier loss does not pause";
  EXPECT_EQ(visit.LogLines().size(), 1u) << "no Exited line after a forced end";
  EXPECT_EQ(caller.sent.find("Loss of Carrier"), std::string::npos);
  EXPECT_GT(caller.dropped, 0u) << "the message went nowhere, and did not stall the door";
}

struct HostEventCase {
  const char* name;
  HostEvent event;
  bool carrierMessage;
};

TEST_F(RemoteVisit, HostSignalsInTheMiddleOfAWait) {
  // Each case builds its own visit and line, because the clock, the pending event and the log of
  // one run would spoil the next.
  for (const HostEventCase& c :
       {HostEventCase{"SIGHUP: the caller is gone", HostEvent::SysopHangup, true},
        HostEventCase{"the line reported gone", HostEvent::CallerHangup, true},
        HostEventCase{"SIGTERM ends without a message", HostEvent::Terminate, false}}) {
    DoorVisit another;
    another.dir.Write("DOOR.SYS", DoorSysText(true));
    FakeLine other(another.machine, 1);
    another.machine.clock.wait.JoinArrivals([&]() -> std::optional<std::chrono::milliseconds> {
      if (another.machine.clock.now < 20s) return 20s;
      // While the event stands, the source stays silent. Returning the current time again here
      // would wake the wait without end.
      if (another.machine.host.event == c.event) return std::nullopt;
      another.machine.host.event = c.event;
      return another.machine.clock.now;
    });
    EXPECT_EQ(another.Run({"SKARNV.CFG"}), 0) << c.name;
    EXPECT_LT(another.machine.clock.now, 21s) << c.name;
    EXPECT_EQ(another.ScreenText().find("Loss of Carrier") != std::string::npos, c.carrierMessage)
        << c.name;
    EXPECT_EQ(another.LogLines().size(), 1u) << c.name;
  }
}

TEST_F(RemoteVisit, CtrlSHoldsOutputUntilCtrlQ) {
  // "a" asks for the credits; the Ctrl-S right behind it holds them.
  caller.TypeAt(5s, "a\x13");
  caller.TypeAt(60s, "\x11");
  caller.TypeAt(61s, " q");
  std::size_t heldAt = 0, sentAt30 = 0;
  // The first sample is taken at the moment the two keys arrive and the second 25 seconds later,
  // before the Ctrl-Q at 60 s. Equal sizes mean that no byte left in between.
  At(5s, [&] { heldAt = caller.sent.size(); });
  At(30s, [&] { sentAt30 = caller.sent.size(); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(sentAt30, heldAt) << "nothing reached the caller while output was held";
  EXPECT_GT(caller.sent.size(), sentAt30 + 100) << "the credits came after Ctrl-Q";
  EXPECT_EQ(Count(caller.sent, "\x13") + Count(caller.sent, "\x11"), 0u)
      << "flow control bytes are not input, so never echoed";
}

TEST_F(RemoteVisit, ALineThatCannotOpenStopsTheStartUpWithItsReason) {
  caller.openFault = "'tcp::2323': Address already in use";
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(visit.machine.console.output.find(
                "\a\a\xFE ERROR: Unable to open COM1 on 'tcp::2323': Address already in use!\r\n"),
            std::string::npos)
      << visit.machine.console.output;
  EXPECT_FALSE(visit.dir.Has("SKARNV.LOG"));
}

}  // namespace
