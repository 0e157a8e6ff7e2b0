// The two 8259 interrupt controllers of an AT: the first at 20h/21h with lines 0 to 7 on
// vectors 08h-0Fh, the second at A0h/A1h with lines 8 to 15 on 70h-77h, cascaded on line 2.
// State: mask, in-service and read-select of each; requests come from the wired devices.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/bus.h"

// A device's interrupt request line.
struct InterruptSource {
  virtual ~InterruptSource() = default;
  virtual int Line() const = 0;       // 0 to 15, or -1 when not wired
  virtual bool Asserted() const = 0;  // the request is raised now
};

class Pic8259Pair final : public BusDevice, public InterruptController {
 public:
  void Connect(InterruptSource& source) { sources_.push_back(&source); }

  bool Claims(std::uint16_t port) const override;
  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;

  int PendingVector() const override;
  int Acknowledge() override;

  std::uint8_t Mask(int controller) const { return chips_[controller].mask; }
  std::uint8_t InService(int controller) const { return chips_[controller].inService; }
  // Told of every line that the mask opens, so a card's line can follow the door's choice.
  std::function<void(int line)> onUnmask;

 private:
  struct Chip {
    std::uint8_t mask = 0xFF;
    std::uint8_t inService = 0;
    std::uint8_t vectorBase = 0;
    bool readInService = false;  // OCW3: the command port reads ISR instead of IRR
    int initStep = 0;            // 0 running; 2, 3, 4 expecting that ICW
    bool expectIcw4 = false;
  };
  std::uint16_t Requests() const;  // lines 0-15 raised by the devices now
  // The highest-priority line (0-7) of the chip due now, or -1.
  static int DueLine(const Chip& chip, std::uint8_t requests);
  int Due(int& secondLine) const;
  void WriteCommand(int controller, std::uint8_t value);
  void WriteData(int controller, std::uint8_t value);

  // As the BIOS leaves them: timer, keyboard and cascade open, everything else masked.
  Chip chips_[2] = {{0xF8, 0, 0x08}, {0xFF, 0, 0x70}};
  std::vector<InterruptSource*> sources_;
};
