// The serial port driver: an 8250/16550 UART programmed by its registers, a receive
// interrupt that fills a 1024-byte ring, polled sending with CTS and XON/XOFF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ports.h"

inline constexpr std::size_t SerialBufferSize = 1024;

// Sends wait in stages before a byte may go: the lines raised, CTS, the caller's XOFF hold,
// the transmitter. A send that would have to wait may be put off at its stage and taken up
// again exactly where it stood, as if it had waited there at once.
enum class SendStage : std::uint8_t { Start, ClearToSend, Hold, Transmitter };

inline constexpr int SendBudgetTicks = 2160;

// A put-off send: its stage (the status there already read and found holding it) and the
// shared budget of the two tick waits. The tick count is noted when a wait first has to
// poll: a byte that goes at once costs no clock read.
struct SendWait {
  SendStage stage = SendStage::Start;
  bool noted = false;
  std::uint16_t ticks = 0;
  int left = SendBudgetTicks;
};

struct SerialDriverState {
  std::int16_t comPort = 0;  // the port open, 1 to 4
  std::uint16_t portBase = 0;
  std::uint8_t vector = 0;
  std::uint16_t maskBit = 0;  // the line's bit in its controller's mask register
  std::uint16_t controllerPort = 0x20;
  bool secondController = false;  // the line is 8 to 15: acknowledge A0h as well
  std::array<std::uint8_t, SerialBufferSize> buffer{};
  std::uint16_t head = 0;     // written only by the main line
  std::uint16_t tail = 0;     // written only by the interrupt
  bool outputPaused = false;  // the caller sent XOFF
  InterruptHandler savedVector = nullptr;
  SendWait putOff;  // left by SerialSendReady for SerialSendWaiting
  // The last run went whole into the UART after its waits, at this count of the machine's
  // changes (Ports::Changes): while the count stands, the waits would pass again at once.
  bool runClear = false;
  std::uint32_t clearAt = 0;
};

inline SerialDriverState SerialDriver;

void SerialOpen(std::int16_t port);
void SerialClose();
void SerialSetSpeed(std::int32_t speed);
void SerialSetFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
void SerialConfigure(std::int32_t speed, std::int16_t dataBits, std::int16_t parity,
                     std::int16_t stopBits);
void SerialSetFifo(std::int16_t triggerLevel);
bool SerialCharReady();
std::uint8_t SerialReadChar();
// The byte SerialReadChar would give, left in the ring; FFh when the ring is empty.
std::uint8_t SerialPeekChar();
// Puts bytes taken from the ring back in front of it, in their order, so that the next reads
// give them first; as many as the ring has room for, the last ones dropped when it is full.
void SerialUnreadChars(std::span<const std::uint8_t> bytes);
void SerialSendChar(std::uint8_t c);
// Sends the bytes in order exactly as SerialSendChar would one by one, in runs.
void SerialSendBytes(std::span<const std::uint8_t> bytes);
// SerialSendBytes in two steps, for a writer that acts where the line holds a byte. Ready
// sends from the front as many as go without a wait (none of CTS, XOFF or the transmitter
// holds them) and says how many went; a byte that has to wait is put off. Waiting then waits
// for it where it stood, and sends it with as many after it as the UART takes in one access
// (or drops it), and says how many it took. Between the two nothing else may send.
std::size_t SerialSendReady(std::span<const std::uint8_t> bytes);
std::size_t SerialSendWaiting(std::span<const std::uint8_t> bytes);
bool SerialCarrier();
void SerialInterrupt();
// Why the line behind the open port could not be reached (an endpoint that failed to
// open); empty when it is fine or no port is open.
std::string SerialLineFault();
// The caller's line the drop file names for a port (before SerialOpen), and what stands
// behind a port as the log names it.
void SerialAssignLine(std::int16_t port, const std::string& line);
std::string SerialLineName(std::int16_t port);
