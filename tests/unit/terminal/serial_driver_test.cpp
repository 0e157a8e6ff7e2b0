// The serial driver against the UART and 8259 models: register sequences, receiving with
// flow control, the ring's limits, the send waits and their budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/session.h"
#include "base/stop.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"

namespace {

// Runs the serial driver against a modelled PC and looks at it from two sides: the port accesses
// seen on the bus, and the bytes that reach or leave a fake caller. Time is virtual, so typed
// bytes arrive only when a test idles or a send waits, and minutes of waiting can be measured
// exactly. Sent bytes may sit in a batch until it fills or a wait flushes it, which is why many
// tests pause before they look at the caller. This empty handler marks a vector, so that its
// return after closing can be recognised.
void Untouched() {}

struct SerialDriverTest : ::testing::Test {
  explicit SerialDriverTest(int comPort = 1) : line(fake, comPort) {
    // Only writes are recorded, so a test can clear the list and then count exactly what one call
    // programs.
    fake.bus.trace = [this](const PcBus::Access& a) {
      if (a.write) writes.push_back(a);
    };
  }
  void Open(int port, int irq) {
    // The interrupt line has to be set before the open, which reads it; 0 selects the usual line
    // of the port.
    SessionInfo.IrqNumber = static_cast<std::int16_t>(irq);
    SerialOpen(static_cast<std::int16_t>(port));
  }
  // Lets the virtual clock run to the next arrival, as the door's waits do.
  void Idle(std::chrono::milliseconds length = 10ms) {
    fake.clock.IdleUntil(fake.clock.now + length);
  }
  std::string Received() {
    // The loop asks SerialCharReady first because an empty buffer reads as FFh, which is also a
    // valid byte.
    std::string bytes;
    while (SerialCharReady()) bytes.push_back(static_cast<char>(SerialReadChar()));
    return bytes;
  }
  void Send(std::string_view bytes) {
    for (char c : bytes) SerialSendChar(static_cast<std::uint8_t>(c));
  }

  // The machine is declared before the line because the line is built on it.
  FakeMachine fake;
  FakeLine line;
  std::vector<PcBus::Access> writes;
};

struct PortCase {
  int port, irq;
  std::uint16_t base;
  std::uint8_t vector, mask;
  int controller;
};

class SerialOpenTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(SerialOpenTest, OpensAndClosesAtTheRightLineAndRestoresIt) {
  const PortCase& c = GetParam();
  FakeMachine fake;
  FakeLine line(fake, c.port);
  fake.bus.SetVector(c.vector, Untouched);
  const std::uint8_t otherMask = c.controller == 0 ? 0xF8 : 0xFF;
  SessionInfo.IrqNumber = static_cast<std::int16_t>(c.irq);
  SerialOpen(static_cast<std::int16_t>(c.port));

  ASSERT_TRUE(SessionInfo.PortOpen);
  EXPECT_EQ(fake.bus.GetVector(c.vector), &SerialInterrupt);
  EXPECT_EQ(line.pic.Mask(c.controller), otherMask & ~c.mask);
  EXPECT_EQ(line.pic.Mask(1 - c.controller), c.controller == 0 ? 0xFF : 0xF8)
      << "the other controller, cascade included, is left as it was";
  // On a PC, OUT2 connects the UART's interrupt to the bus; without it no received byte would
  // raise one.
  EXPECT_EQ(line.uart.ModemControl(), 0x0B);  // DTR, RTS, OUT2
  EXPECT_EQ(line.uart.InterruptEnable(), 0x01);
  EXPECT_EQ(line.uart.FifoControl(), 0xC1);
  EXPECT_TRUE(line.caller.opened && line.caller.dtr);

  SerialClose();
  EXPECT_FALSE(SessionInfo.PortOpen);
  EXPECT_EQ(fake.bus.GetVector(c.vector), &Untouched);
  EXPECT_EQ(line.pic.Mask(c.controller), otherMask);
  EXPECT_EQ(line.uart.ModemControl(), 0x01) << "DTR stays raised for the BBS";
  EXPECT_EQ(line.uart.InterruptEnable(), 0x00);
  EXPECT_EQ(line.uart.FifoControl(), 0x00);
  line.caller.Type("late");
  fake.clock.IdleUntil(fake.clock.now + 10ms);
  EXPECT_FALSE(SerialCharReady()) << "a closed port takes no interrupts";
}

INSTANTIATE_TEST_SUITE_P(
    PortTable, SerialOpenTest,
    ::testing::Values(PortCase{1, 0, 0x3F8, 0x0C, 0x10, 0}, PortCase{2, 0, 0x2F8, 0x0B, 0x08, 0},
                      PortCase{3, 0, 0x3E8, 0x0C, 0x10, 0}, PortCase{4, 0, 0x2E8, 0x0B, 0x08, 0},
                      PortCase{1, 5, 0x3F8, 0x0D, 0x20, 0}, PortCase{2, 10, 0x2F8, 0x72, 0x04, 1},
                      PortCase{4, 15, 0x2E8, 0x77, 0x80, 1}, PortCase{3, 8, 0x3E8, 0x70, 0x01, 1}));

TEST(SerialSequenceTest, OpenConfigureAndCloseProgramTheRegistersInOrder) {
  // Every port access of COM2 on line 10, "cli" where interrupts are off at that moment.
  FakeMachine fake;
  FakeLine line(fake, 2);
  std::vector<std::string> trace;
  fake.bus.trace = [&](const PcBus::Access& a) {
    char text[24];
    std::snprintf(text, sizeof text, a.write ? "w %03X %02X" : "r %03X", a.port, a.value);
    trace.push_back(std::string(text) + (fake.bus.InterruptsEnabled() ? "" : " cli"));
  };
  SessionInfo.IrqNumber = 10;
  SerialOpen(2);
  SerialConfigure(2400, 8, 0, 1);
  SerialClose();
  const std::vector<std::string> expected = {
      // open: the stale byte and interrupt go, then handler, lines, IER and mask; FIFO 14
      "r 2F8", "r 2FA", "r 2FC cli", "w 2FC 0B cli", "w 2F9 01 cli", "r 0A1 cli", "w 0A1 FB cli",
      "w 2FA C1",
      // speed: divisor 48 through the latch, line control given back; then 8N1
      "r 2FB cli", "w 2FB 80 cli", "w 2F8 30 cli", "w 2F9 00 cli", "w 2FB 00 cli", "w 2FB 03 cli",
      // close: FIFO off, mask, IER, OUT2 with interrupts off; then RTS, DTR kept
      "w 2FA 00", "r 0A1 cli", "w 0A1 FF cli", "w 2F9 00 cli", "r 2FC cli", "w 2FC 03 cli", "r 2FC",
      "w 2FC 01"};
  EXPECT_EQ(trace, expected);
}

TEST_F(SerialDriverTest, InvalidPortsAndRepeatsTouchNothing) {
  for (int port : {0, 5, -1}) Open(port, 0);
  SerialClose();
  SerialSendChar('x');
  EXPECT_FALSE(SerialCarrier());
  SerialConfigure(2400, 8, 0, 1);
  EXPECT_TRUE(writes.empty());
  EXPECT_FALSE(SessionInfo.PortOpen);

  Open(1, 0);
  const std::size_t afterOpen = writes.size();
  Open(1, 0);  // a second open must not save its own handler as the old vector
  EXPECT_EQ(writes.size(), afterOpen);
  SerialClose();
  // No handler was installed before the first open, so null must come back; SerialInterrupt here
  // would mean that the second open had overwritten the saved vector.
  EXPECT_EQ(fake.bus.GetVector(0x0C), nullptr);
  const std::size_t afterClose = writes.size();
  SerialClose();
  EXPECT_EQ(writes.size(), afterClose);
}

struct SpeedCase {
  std::int32_t speed;
  std::uint16_t divisor;
};

TEST_F(SerialDriverTest, SpeedAndFormatProgramTheLine) {
  Open(1, 0);
  // Each divisor is 115200 / speed. 19200 stands last because the checks after the loop, including
  // the one that speed 0 changes nothing, rely on its divisor of 6.
  for (SpeedCase c :
       {SpeedCase{2400, 48}, {9600, 12}, {38400, 3}, {57600, 2}, {115200, 1}, {19200, 6}}) {
    SerialConfigure(c.speed, 8, 0, 1);
    EXPECT_EQ(line.uart.Divisor(), c.divisor) << c.speed;
    EXPECT_EQ(line.uart.LineControl(), 0x03);
  }
  EXPECT_EQ(line.caller.line.speed, 19200);
  EXPECT_EQ(line.caller.line.dataBits, 8);
  EXPECT_EQ(line.caller.line.parity, 'N');
  EXPECT_EQ(line.caller.line.stopBits, 1);

  SerialSetSpeed(0);
  EXPECT_EQ(line.uart.Divisor(), 6);
  // Seven data bits give 02h, two stop bits 04h and even parity 18h. In the next call five data
  // bits and one stop bit add nothing, so only odd parity, 08h, remains.
  SerialSetFormat(7, 1, 2);
  EXPECT_EQ(line.uart.LineControl(), 0x02 + 0x04 + 0x18);
  SerialSetFormat(5, 2, 1);
  EXPECT_EQ(line.uart.LineControl(), 0x08);
  EXPECT_EQ(line.caller.line.parity, 'O');
  struct {
    std::int16_t data, parity, stop;
  } invalid[] = {{9, 0, 1}, {4, 0, 1}, {8, 3, 1}, {8, -1, 1}, {8, 0, 0}, {8, 0, 3}};
  // Each entry has one value out of range, and the whole call must then leave the register alone.
  for (auto c : invalid) {
    SerialSetFormat(c.data, c.parity, c.stop);
    EXPECT_EQ(line.uart.LineControl(), 0x08);
  }
}

TEST_F(SerialDriverTest, FifoLevels) {
  Open(1, 0);
  // The levels 1, 4, 8 and 14 set the enable bit and the trigger bits; any other level tried here
  // switches the FIFO off.
  for (auto [level, value] :
       {std::pair{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {2, 0x00}, {0, 0x00}}) {
    writes.clear();
    SerialSetFifo(static_cast<std::int16_t>(level));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, 0x3FA);
    EXPECT_EQ(writes[0].value, value) << level;
  }
}

class SerialSecondControllerTest : public SerialDriverTest {
 public:
  SerialSecondControllerTest() : SerialDriverTest(2) {}
};

TEST_F(SerialSecondControllerTest, EveryInterruptEndsAtBothControllersInOrder) {
  Open(2, 10);
  writes.clear();
  line.caller.Type("hello");
  Idle();
  EXPECT_EQ(Received(), "hello");
  std::vector<std::pair<std::uint16_t, std::uint8_t>> ends;
  for (const auto& w : writes) ends.emplace_back(w.port, w.value);
  // The five bytes are taken in one interrupt, so there is one pair of end commands: second
  // controller first, then the first one, which holds the cascade line.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {{0xA0, 0x20}, {0x20, 0x20}};
  EXPECT_EQ(ends, expected);
  EXPECT_EQ(line.pic.InService(0), 0);
  EXPECT_EQ(line.pic.InService(1), 0);
}

TEST_F(SerialDriverTest, FlowControlBytesAreConsumed) {
  Open(1, 0);
  line.caller.Type(
      "a\x13"
      "b\x11"
      "c");
  Idle();
  EXPECT_EQ(Received(), "abc");
  EXPECT_FALSE(SerialDriver.outputPaused);
}

TEST_F(SerialDriverTest, XoffHoldsOutputUntilXonOrAnotherByte) {
  Open(1, 0);
  // XON is swallowed, while k both releases the output and stays readable, as the last check in
  // the loop shows.
  for (std::string_view resume : {"\x11", "k"}) {
    line.caller.Type("\x13");
    Idle();
    ASSERT_TRUE(SerialDriver.outputPaused);
    const auto start = fake.clock.now;
    line.caller.TypeAt(start + 5000ms, resume);
    line.caller.sent.clear();
    Send("x");
    EXPECT_GE(fake.clock.now - start, 5000ms) << "the byte waited for the caller";
    // A pause of no length flushes the batch without moving the clock.
    fake.clock.Pause(0ms);
    EXPECT_EQ(line.caller.sent, "x");
    EXPECT_EQ(Received(), resume == "k" ? "k" : "");
  }
}

TEST_F(SerialDriverTest, CarrierLossEndsAPausedWait) {
  Open(1, 0);
  line.caller.Type("\x13");
  Idle();
  line.caller.HangUpAt(fake.clock.now + 2000ms);
  Send("x");
  EXPECT_FALSE(SerialCarrier());
  // The hang-up comes at about two seconds; a wait that missed it would run for the budget of
  // about two minutes.
  EXPECT_LT(fake.clock.now, 4000ms);
}

TEST_F(SerialDriverTest, RingKeepsItsFirst1023UnreadBytes) {
  Open(1, 0);
  std::string bytes;
  for (int i = 0; i < 1100; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  for (std::size_t sent = 0; sent < bytes.size(); sent += 100) {
    line.caller.Type(std::string_view(bytes).substr(sent, 100));
    Idle();
  }
  // One of the 1024 places stays free. The last 77 of the 1100 bytes are dropped, and the unread
  // ones are not overwritten.
  EXPECT_EQ(Received(), bytes.substr(0, 1023));
  EXPECT_EQ(SerialReadChar(), 0xFF) << "empty buffer";

  // The indexes wrap at 1024 without losing or repeating a byte.
  line.caller.Type(bytes.substr(0, 600));
  for (int wake = 0; wake < 3; ++wake) Idle();  // a wake takes a chunk of what waits
  line.caller.Type(bytes.substr(600, 10));
  Idle();
  EXPECT_EQ(Received(), bytes.substr(0, 610));
}

// The card asks the line once, as it opens, how much to hold back for one hand-over.
void ExpectBatchesOf(SerialDriverTest& test, std::size_t size) {
  test.line.caller.handOver = size;
  test.Open(1, 0);
  // Two batches fill and go out at once; the remaining 1808 bytes stay back until the pause sends
  // them as the third hand-over. With a size of 16384 that is 32768 bytes, then 1808.
  const std::string text(2 * size + 1808, 'z');
  test.Send(text);
  EXPECT_EQ(test.line.caller.sent.size(), 2 * size) << "only full batches so far";
  EXPECT_EQ(test.line.caller.sends, 2u);
  test.fake.clock.Pause(1ms);
  EXPECT_EQ(test.line.caller.sent, text);
  EXPECT_EQ(test.line.caller.sends, 3u);
}

TEST_F(SerialDriverTest, SendsInBatchesFlushedAtWaits) {
  ExpectBatchesOf(*this, Uart16550::BatchSize);
}

TEST_F(SerialDriverTest, ALineThatBuffersMoreGetsLargerBatches) { ExpectBatchesOf(*this, 16384); }

TEST_F(SerialDriverTest, ACallerWhoStopsReadingStallsEachByteForTheBudgetWithoutLoss) {
  Open(1, 0);
  line.caller.room = 0;
  // The first BatchSize bytes fit without a wait, so the time measured belongs to the one extra
  // byte.
  const std::string text(Uart16550::BatchSize + 1, 'q');
  const auto start = fake.clock.now;
  Send(text);  // the last byte finds the batch full and waits
  const auto waited = fake.clock.now - start;
  EXPECT_GE(waited, 118000ms);
  EXPECT_LE(waited, 121000ms);
  line.caller.room = SIZE_MAX;
  fake.clock.Pause(1ms);
  EXPECT_EQ(line.caller.sent, text.substr(0, Uart16550::BatchSize))
      << "the dropped byte is the one that timed out; none before it";

  // The next byte gets a fresh budget and goes once the caller reads again.
  Send("r");
  fake.clock.Pause(1ms);
  EXPECT_EQ(line.caller.sent.back(), 'r');
}

TEST_F(SerialDriverTest, CtsLowOnTheDeviceDropsAByteAfterTheBudget) {
  Open(1, 0);
  // With CTS low even the first byte waits, although the batch is empty.
  line.caller.cts = false;
  Idle();  // the card sees the modem line
  const auto start = fake.clock.now;
  Send("a");
  EXPECT_GE(fake.clock.now - start, 118000ms);
  line.caller.cts = true;
  Idle();
  Send("b");
  fake.clock.Pause(1ms);
  EXPECT_EQ(line.caller.sent, "b");
}

TEST_F(SerialDriverTest, AHungUpCallerNeverStallsTheDoor) {
  Open(1, 0);
  line.caller.room = 0;
  line.caller.HangUp();
  Idle();
  EXPECT_FALSE(SerialCarrier());
  // The caller also has no room, yet the lost carrier decides: the bytes are discarded and
  // counted, and no time passes.
  const auto start = fake.clock.now;
  Send(std::string(3 * Uart16550::BatchSize, 'x'));
  fake.clock.Pause(0ms);
  EXPECT_EQ(fake.clock.now, start);
  EXPECT_EQ(line.caller.dropped, 3 * Uart16550::BatchSize);
  EXPECT_EQ(line.caller.sent, "");
}

TEST_F(SerialDriverTest, HostEndRequestCutsASendWaitShort) {
  Open(1, 0);
  line.caller.room = 0;
  fake.host.event = HostEvent::Terminate;
  const auto start = fake.clock.now;
  try {
    // The request is already pending, but it is the full batch that forces a wait, and that wait
    // throws DoorStopped.
    Send(std::string(Uart16550::BatchSize + 10, 'x'));
    ADD_FAILURE() << "the door goes on";
  } catch (const DoorStopped& stop) {
    EXPECT_EQ(stop.exitCode, 0);
  }
  EXPECT_LT(fake.clock.now - start, 1000ms);
}

TEST_F(SerialDriverTest, AnEndpointThatCannotOpenIsReportedAndActsAsNoCaller) {
  // The fault has to be set before the open, which is when the endpoint is tried.
  line.caller.openFault = "Connection refused";
  Open(1, 0);
  EXPECT_EQ(SerialLineFault(), "Connection refused");
  EXPECT_EQ(fake.lines.Fault(2), "") << "another port has no line to fault";
  EXPECT_FALSE(SerialCarrier());
  SerialSendChar('x');  // no wait, nothing recorded
  EXPECT_EQ(fake.clock.now, 0ms);
}

TEST(PcBusTest, PortsWithoutADeviceReadFF) {
  // A bare bus has no devices attached, unlike the one inside FakeMachine.
  PcBus bus;
  EXPECT_EQ(bus.In(0x3FE), 0xFF);
  EXPECT_EQ(bus.In(0x21), 0xFF);
  bus.Out(0x3F8, 0x41);  // ignored
}

}  // namespace
