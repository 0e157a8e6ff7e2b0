// The serial port driver: opens and closes the port at the UART and the interrupt
// controller, receives into the ring from the interrupt, sends with flow control.
// State: SerialDriver (serial.h) and SessionInfo.PortOpen.
#include "terminal/serial.h"

#include <algorithm>
#include <chrono>

#include "base/session.h"
#include "platform/com_ports.h"
#include "platform/machine.h"
#include "terminal/idle_wait.h"
#include "terminal/input_watch.h"

namespace {

// The UART's registers by offset; with the line control's DLAB bit set, 0 and 1 are the
// divisor latch.
constexpr std::uint16_t ReceiveBuffer = 0, TransmitHolding = 0, InterruptEnable = 1,
                        InterruptId = 2, FifoControl = 2, LineControl = 3, ModemControl = 4,
                        LineStatus = 5, ModemStatus = 6;
constexpr std::uint16_t DivisorLow = 0, DivisorHigh = 1;
constexpr std::uint8_t Dtr = 0x01, Rts = 0x02, Out2 = 0x08;
constexpr std::uint8_t DataReady = 0x01, TransmitterEmpty = 0x20;
constexpr std::uint8_t ClearToSend = 0x10, CarrierDetect = 0x80;
constexpr std::uint8_t Xon = 0x11, Xoff = 0x13;
constexpr std::uint8_t EndOfInterrupt = 0x20;
constexpr std::chrono::milliseconds PausedWait{1000};

std::uint16_t Register(std::uint16_t offset) {
  return static_cast<std::uint16_t>(SerialDriver.portBase + offset);
}

void SetBits(std::uint16_t offset, std::uint8_t bits) {
  Out(Register(offset), static_cast<std::uint8_t>(In(Register(offset)) | bits));
}

void ClearBits(std::uint16_t offset, std::uint8_t bits) {
  Out(Register(offset), static_cast<std::uint8_t>(In(Register(offset)) & ~bits));
}

std::uint16_t MaskRegister() { return static_cast<std::uint16_t>(SerialDriver.controllerPort + 1); }

// Sleeps until the tick count may have changed (or input arrives), so no wait spins.
void IdleOneTick() { IdleLeavingLocalKeys(SystemClock().Monotonic() + BiosTick); }

enum class SendOutcome { Go, Drop, WouldWait };

// Polls until the status register shows the bit, using the shared tick budget. held: the
// register was read and found without the bit when the send was put off.
SendOutcome WaitForStatus(std::uint16_t offset, std::uint8_t bit, SendWait& budget, bool mayWait,
                          bool held) {
  if (!held && (In(Register(offset)) & bit) != 0) return SendOutcome::Go;
  if (!mayWait) return SendOutcome::WouldWait;
  for (;;) {
    // A host that asks the door to end, a caller gone or out of time, or one who reads
    // nothing, must not be kept waiting on a line that nobody drains.
    if (!SendWaitCheck()) return SendOutcome::Drop;
    const auto ticks = static_cast<std::uint16_t>(SystemClock().BiosTicks());
    if (!budget.noted) {
      budget.noted = true;
      budget.ticks = ticks;
      IdleOneTick();
    } else if (ticks != budget.ticks) {
      budget.ticks = ticks;
      if (--budget.left <= 0) return SendOutcome::Drop;
    } else {
      IdleOneTick();
    }
    if ((In(Register(offset)) & bit) != 0) return SendOutcome::Go;
  }
}

void StoreReceived(std::uint8_t c) {
  SerialDriverState& d = SerialDriver;
  const auto next = static_cast<std::uint16_t>((d.tail + 1) % SerialBufferSize);
  if (next == d.head) return;  // full: the newest byte goes, the 1023 unread stay intact
  d.buffer[d.tail] = c;
  d.tail = next;
  NoteCallerActivity();
}

}  // namespace

void SerialOpen(std::int16_t port) {
  if (SessionInfo.PortOpen || port < 1 || port > 4) return;
  SerialDriverState& d = SerialDriver;
  const std::int16_t irq = SessionInfo.IrqNumber;
  d.secondController = irq > 7;
  d.controllerPort = d.secondController ? 0xA0 : 0x20;
  const ComPort& entry = ComPorts[port - 1];
  d.comPort = port;
  d.portBase = entry.base;
  if (irq >= 1 && irq <= 7) {
    d.vector = static_cast<std::uint8_t>(irq + 8);
    d.maskBit = static_cast<std::uint16_t>(1u << irq);
  } else if (irq >= 8 && irq <= 15) {
    d.vector = static_cast<std::uint8_t>(irq + 0x68);
    d.maskBit = static_cast<std::uint16_t>(1u << (irq - 8));
  } else {
    d.vector = static_cast<std::uint8_t>(entry.irq + 8);  // the port's own line
    d.maskBit = static_cast<std::uint16_t>(1u << entry.irq);
  }

  (void)In(Register(ReceiveBuffer));  // a byte and an interrupt left pending go
  (void)In(Register(InterruptId));

  Ports& ports = CurrentMachine().ports;
  ports.DisableInterrupts();
  d.savedVector = ports.GetVector(d.vector);
  ports.SetVector(d.vector, SerialInterrupt);
  d.head = 0;
  d.tail = 0;
  d.runClear = false;
  SetBits(ModemControl, Dtr | Rts | Out2);
  Out(Register(InterruptEnable), 0x01);
  Out(MaskRegister(), static_cast<std::uint8_t>(In(MaskRegister()) & ~d.maskBit));
  ports.EnableInterrupts();

  SerialSetFifo(14);
  SessionInfo.PortOpen = true;
  NoteCallerActivity();  // the call starts the inactivity time
}

void SerialClose() {
  if (!SessionInfo.PortOpen) return;
  SessionInfo.PortOpen = false;
  SerialDriverState& d = SerialDriver;
  SerialSetFifo(0);
  Ports& ports = CurrentMachine().ports;
  ports.DisableInterrupts();
  Out(MaskRegister(), static_cast<std::uint8_t>(In(MaskRegister()) | d.maskBit));
  Out(Register(InterruptEnable), 0x00);
  ClearBits(ModemControl, Out2);
  ports.SetVector(d.vector, d.savedVector);
  ports.EnableInterrupts();
  ClearBits(ModemControl, Rts);  // DTR stays up: the modem keeps the call for the BBS
}

void SerialSetSpeed(std::int32_t speed) {
  if (speed <= 0 || !SessionInfo.PortOpen) return;
  const std::int32_t divisor = 115200 / speed;
  Ports& ports = CurrentMachine().ports;
  ports.DisableInterrupts();
  const std::uint8_t lineControl = In(Register(LineControl));
  Out(Register(LineControl), static_cast<std::uint8_t>(lineControl | 0x80));
  Out(Register(DivisorLow), static_cast<std::uint8_t>(divisor & 0xFF));
  Out(Register(DivisorHigh), static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  Out(Register(LineControl), lineControl);
  ports.EnableInterrupts();
}

void SerialSetFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2 ||
      !SessionInfo.PortOpen)
    return;
  int value = dataBits - 5;
  if (stopBits == 2) value += 0x04;
  if (parity == 1) value += 0x18;
  if (parity == 2) value += 0x08;
  Ports& ports = CurrentMachine().ports;
  ports.DisableInterrupts();
  Out(Register(LineControl), static_cast<std::uint8_t>(value));
  ports.EnableInterrupts();
}

void SerialConfigure(std::int32_t speed, std::int16_t dataBits, std::int16_t parity,
                     std::int16_t stopBits) {
  if (!SessionInfo.PortOpen) return;
  SerialSetSpeed(speed);
  SerialSetFormat(dataBits, parity, stopBits);
}

void SerialSetFifo(std::int16_t triggerLevel) {
  std::uint8_t value = 0x00;
  switch (triggerLevel) {
    case 1:
      value = 0x01;
      break;
    case 4:
      value = 0x41;
      break;
    case 8:
      value = 0x81;
      break;
    case 14:
      value = 0xC1;
      break;
    default:
      break;  // FIFO off
  }
  if (SerialDriver.portBase == 0) return;  // never opened: no port to address
  Out(Register(FifoControl), value);
}

bool SerialCharReady() { return SerialDriver.head != SerialDriver.tail; }

std::uint8_t SerialReadChar() {
  SerialDriverState& d = SerialDriver;
  if (d.head == d.tail) return 0xFF;
  const std::uint8_t c = d.buffer[d.head];
  d.head = static_cast<std::uint16_t>((d.head + 1) % SerialBufferSize);
  return c;
}

void SerialUnreadChars(std::span<const std::uint8_t> bytes) {
  SerialDriverState& d = SerialDriver;
  const std::size_t held = (d.tail + SerialBufferSize - d.head) % SerialBufferSize;
  const std::size_t room = SerialBufferSize - 1 - held;
  // Only the main program moves head: stepping it back leaves the handler's tail alone.
  for (std::size_t i = std::min(bytes.size(), room); i-- > 0;) {
    d.head = static_cast<std::uint16_t>((d.head + SerialBufferSize - 1) % SerialBufferSize);
    d.buffer[d.head] = bytes[i];
  }
}

std::uint8_t SerialPeekChar() {
  const SerialDriverState& d = SerialDriver;
  return d.head == d.tail ? 0xFF : d.buffer[d.head];
}

namespace {

bool HeldByCaller() {
  return SerialDriver.outputPaused && (In(Register(ModemStatus)) & CarrierDetect) != 0;
}

// The waits before a byte may go: CTS, the caller's XOFF, the transmitter, with one budget.
// Without mayWait a send that would have to wait is put off, and a call with takeUp takes it
// up where it stood.
SendOutcome SerialWaitToSend(bool mayWait, bool takeUp = false) {
  SendWait& w = SerialDriver.putOff;
  if (!takeUp) w = {};  // one left by a send that never went on starts over
  bool held = w.stage != SendStage::Start;
  if (!held) {
    w = {};
    SetBits(ModemControl, Dtr | Rts | Out2);
    w.stage = SendStage::ClearToSend;
  }
  SendOutcome outcome = SendOutcome::Go;
  if (w.stage == SendStage::ClearToSend) {
    outcome = WaitForStatus(ModemStatus, ClearToSend, w, mayWait, held);
    if (outcome == SendOutcome::Drop) w = {};
    if (outcome != SendOutcome::Go) return outcome;
    w.stage = SendStage::Hold;
    held = false;
  }
  if (w.stage == SendStage::Hold) {
    // Held until XON or another byte from the caller; a hold counts as the caller not
    // reading, so the time limit, inactivity and carrier loss end it as well.
    if (held || HeldByCaller()) {
      if (!mayWait) return SendOutcome::WouldWait;
      do {
        if (!SendWaitCheck()) {
          w = {};
          return SendOutcome::Drop;
        }
        // An ending door's grace may be shorter than the pause between looks at the hold.
        auto until = SystemClock().Monotonic() + PausedWait;
        if (InputWatch.Ending) until = std::min(until, InputWatch.EndingDeadline);
        IdleLeavingLocalKeys(until);
      } while (HeldByCaller());
    }
    w.stage = SendStage::Transmitter;
    held = false;
  }
  outcome = WaitForStatus(LineStatus, TransmitterEmpty, w, mayWait, held);
  if (outcome != SendOutcome::WouldWait) w = {};
  return outcome;
}

// Hands the UART as much of the bytes as it takes in one access.
std::size_t PutInTransmitter(Ports& ports, std::span<const std::uint8_t> bytes) {
  ports.DisableInterrupts();
  const std::size_t taken = ports.OutRun(Register(TransmitHolding), bytes);
  ports.EnableInterrupts();
  return taken;
}

std::size_t HandOver(std::span<const std::uint8_t> bytes) {
  const std::size_t taken = PutInTransmitter(CurrentMachine().ports, bytes);
  NoteCallerActivity();
  return taken;
}

}  // namespace

void SerialSendChar(std::uint8_t c) {
  if (!SessionInfo.PortOpen) return;  // no port to address: the byte goes nowhere
  SerialDriver.runClear = false;
  if (SerialWaitToSend(true) != SendOutcome::Go) return;
  Ports& ports = CurrentMachine().ports;
  ports.DisableInterrupts();
  Out(Register(TransmitHolding), c);
  ports.EnableInterrupts();
  NoteCallerActivity();
}

// As SerialSendChar for each byte, but the waits run once for as many bytes as the UART
// takes in one access: until it hands its batch on, nothing they test can change. Nor do
// they after a run that went in whole while the machine's count of changes stands: the
// next run goes in at once, and as no wait has come between, the time noted for the caller's
// line stands for it too.
void SerialSendBytes(std::span<const std::uint8_t> bytes) {
  if (!SessionInfo.PortOpen) return;
  SerialDriverState& d = SerialDriver;
  Ports& ports = CurrentMachine().ports;
  while (!bytes.empty()) {
    const bool clear = d.runClear && ports.Changes() == d.clearAt;
    d.runClear = false;
    if (!clear && SerialWaitToSend(true) != SendOutcome::Go) {
      bytes = bytes.subspan(1);  // this byte is dropped; the next starts a fresh budget
      continue;
    }
    // The count as the waits passed: a run that hands the batch on moves it past this.
    d.clearAt = ports.Changes();
    const std::size_t taken = clear ? PutInTransmitter(ports, bytes) : HandOver(bytes);
    d.runClear = taken == bytes.size();
    bytes = bytes.subspan(taken);
  }
}

std::size_t SerialSendReady(std::span<const std::uint8_t> bytes) {
  if (!SessionInfo.PortOpen) return bytes.size();  // they go nowhere, and at once
  SerialDriver.runClear = false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const SendOutcome outcome = SerialWaitToSend(false);
    if (outcome == SendOutcome::WouldWait) break;
    sent += outcome == SendOutcome::Go ? HandOver(bytes.subspan(sent)) : 1;
  }
  return sent;
}

std::size_t SerialSendWaiting(std::span<const std::uint8_t> bytes) {
  if (!SessionInfo.PortOpen || bytes.empty()) return bytes.size();
  SerialDriver.runClear = false;
  if (SerialWaitToSend(true, true) != SendOutcome::Go) return 1;  // dropped
  return HandOver(bytes);
}

bool SerialCarrier() {
  if (!SessionInfo.PortOpen) return false;  // nobody can be reached without a port
  return (In(Register(ModemStatus)) & CarrierDetect) != 0;
}

void SerialInterrupt() {
  SerialDriverState& d = SerialDriver;
  if ((In(Register(InterruptId)) & 0x07) == 0x04) {
    do {
      const std::uint8_t c = In(Register(ReceiveBuffer));
      if (c == Xoff) {
        d.outputPaused = true;
        break;  // what is still waiting comes with the next interrupt
      }
      if (c == Xon) {
        d.outputPaused = false;
        break;
      }
      d.outputPaused = false;
      StoreReceived(c);
    } while ((In(Register(LineStatus)) & DataReady) != 0);
  }
  if (d.secondController) Out(0xA0, EndOfInterrupt);
  Out(0x20, EndOfInterrupt);
}

void SerialAssignLine(std::int16_t port, const std::string& line) {
  if (port < 1 || port > 4) return;
  CurrentMachine().callerLines.Assign(port, line);
}

std::string SerialLineName(std::int16_t port) {
  if (port < 1 || port > 4) return {};
  return CurrentMachine().callerLines.Name(port);
}

std::string SerialLineFault() {
  if (!SessionInfo.PortOpen) return {};
  return CurrentMachine().callerLines.Fault(SerialDriver.comPort);
}
