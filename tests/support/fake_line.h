// A caller on the fake machine's serial line: both 8259s and a 16550 on the bus, and an
// in-memory endpoint that records every byte sent to the caller, delivers scripted caller
// bytes at virtual times (waking the fake machine's wait) and can drop carrier.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/line/endpoints.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"
#include "tests/support/fake_machine.h"

class FakeEndpoint final : public SerialEndpoint {
 public:
  explicit FakeEndpoint(VirtualClock& clock) : clock_(clock) {}

  std::string Open() override;
  std::size_t Send(std::span<const std::uint8_t> bytes) override;
  std::size_t Receive(std::span<std::uint8_t> into) override;
  bool Carrier() override;
  bool ClearToSend() override { return cts; }
  void SetLine(const LineSettings& settings) override { line = settings; }
  void SetModemControl(bool dtrUp, bool rtsUp) override {
    dtr = dtrUp;
    rts = rtsUp;
  }
  std::size_t HandOverSize() const override { return handOver; }

  // Caller bytes arriving now or at a virtual time (kept in order).
  void Type(std::string_view bytes) { TypeAt(clock_.now, bytes); }
  void TypeAt(std::chrono::milliseconds at, std::string_view bytes);
  void HangUpAt(std::chrono::milliseconds at) { hangUpAt = at; }
  void HangUp() { hangUpAt = clock_.now; }
  // The earliest virtual time at which something arrives (a byte or the hangup).
  std::optional<std::chrono::milliseconds> NextArrival() const;

  std::string sent;                        // every byte the caller received, in order
  std::size_t sends = 0;                   // calls of Send that handed bytes over
  std::size_t dropped = 0;                 // bytes sent after the caller hung up
  std::size_t room = SIZE_MAX;             // bytes the caller still reads; a full line takes none
  std::size_t handOver = SerialBatchSize;  // what the card may hold back for one hand-over
  std::string openFault;                   // set to make opening fail with this reason
  std::string assigned;                    // the line a drop file named for the port
  bool opened = false;
  bool openTried = false;  // the card raised DTR and asked the line to open
  bool cts = true;
  bool dtr = false, rts = false;
  LineSettings line;
  std::optional<std::chrono::milliseconds> hangUpAt;

 private:
  struct Arrival {
    std::chrono::milliseconds at;
    std::uint8_t byte;
  };
  VirtualClock& clock_;
  std::deque<Arrival> arrivals_;
};

// In the machine's wait the line flushes its card before a sleep, wakes the wait when the
// caller's next byte arrives, and has the card poll it after.
class FakeLine final : public VirtualParticipant {
 public:
  // A card at the port's base on its standard line (COM1 and COM3 line 4, COM2 and COM4
  // line 3); the jumper follows the line the door opens, as on the Linux machine.
  explicit FakeLine(FakeMachine& machine, int comPort = 1);
  ~FakeLine() override;
  FakeLine(const FakeLine&) = delete;
  FakeLine& operator=(const FakeLine&) = delete;

  void BeforeSleep() override { machine_.bus.BeforeSleep(); }
  std::optional<Deadline> NextArrival() override { return caller.NextArrival(); }
  void AfterWake() override { machine_.bus.AfterWake(); }

  // Puts the product's UTF-8 filter (",utf8", or ",auto" when automatic) between the card
  // and the caller; caller.sent then holds what the filter sent on.
  void UseUtf8Filter(bool automatic);
  // Puts the product's telnet filter there instead, as on a tcp: line.
  void UseTelnetFilter();

  Pic8259Pair pic;
  Uart16550 uart;
  FakeEndpoint caller;
  std::unique_ptr<HostEndpoint> filter;

 private:
  FakeMachine& machine_;
};
