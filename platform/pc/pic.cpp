// The cascaded 8259 pair: fixed priority, non-specific and specific end of interrupt,
// requests taken as levels from the wired devices.
#include "platform/pc/pic.h"

namespace {
constexpr int First = 0, Second = 1;
constexpr int CascadeLine = 2;

int LowestBit(std::uint8_t bits) {
  for (int n = 0; n < 8; ++n)
    if (bits & (1u << n)) return n;
  return -1;
}
}  // namespace

bool Pic8259Pair::Claims(std::uint16_t port) const {
  return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}

std::uint8_t Pic8259Pair::Read(std::uint16_t port) {
  const int controller = port >= 0xA0 ? Second : First;
  const Chip& chip = chips_[controller];
  if ((port & 1) != 0) return chip.mask;
  if (chip.readInService) return chip.inService;
  int second = -1;
  const std::uint16_t requests = Requests();
  if (controller == Second) return static_cast<std::uint8_t>(requests >> 8);
  (void)Due(second);
  return static_cast<std::uint8_t>((requests & 0xFF) | (second >= 0 ? 1u << CascadeLine : 0u));
}

void Pic8259Pair::Write(std::uint16_t port, std::uint8_t value) {
  const int controller = port >= 0xA0 ? Second : First;
  RequestMayHaveRisen();  // a mask opened or a line left service
  Changed();
  if ((port & 1) != 0)
    WriteData(controller, value);
  else
    WriteCommand(controller, value);
}

void Pic8259Pair::WriteCommand(int controller, std::uint8_t value) {
  Chip& chip = chips_[controller];
  if ((value & 0x10) != 0) {  // ICW1: start of initialisation
    chip.mask = 0;
    chip.inService = 0;
    chip.readInService = false;
    chip.expectIcw4 = (value & 0x01) != 0;
    chip.initStep = 2;
    return;
  }
  if ((value & 0x08) != 0) {  // OCW3: register read select
    if ((value & 0x02) != 0) chip.readInService = (value & 0x01) != 0;
    return;
  }
  switch (value & 0xE0) {  // OCW2
    case 0x20:             // non-specific end of interrupt: the highest-priority line in service
      if (const int line = LowestBit(chip.inService); line >= 0)
        chip.inService = static_cast<std::uint8_t>(chip.inService & ~(1u << line));
      break;
    case 0x60:  // specific end of interrupt
      chip.inService = static_cast<std::uint8_t>(chip.inService & ~(1u << (value & 7)));
      break;
    default:
      break;  // rotation modes are not used on a PC
  }
}

void Pic8259Pair::WriteData(int controller, std::uint8_t value) {
  Chip& chip = chips_[controller];
  switch (chip.initStep) {
    case 2:
      chip.vectorBase = static_cast<std::uint8_t>(value & 0xF8);
      chip.initStep = 3;  // a PC always runs cascaded, so ICW3 follows
      return;
    case 3:
      chip.initStep = chip.expectIcw4 ? 4 : 0;
      return;
    case 4:
      chip.initStep = 0;
      return;
    default:
      break;
  }
  const std::uint8_t opened = static_cast<std::uint8_t>(chip.mask & ~value);
  chip.mask = value;
  if (onUnmask)
    for (int n = 0; n < 8; ++n)
      if (opened & (1u << n)) onUnmask(controller * 8 + n);
}

std::uint16_t Pic8259Pair::Requests() const {
  std::uint16_t bits = 0;
  for (const InterruptSource* source : sources_) {
    const int line = source->Line();
    if (line >= 0 && source->Asserted()) bits = static_cast<std::uint16_t>(bits | (1u << line));
  }
  return bits;
}

int Pic8259Pair::DueLine(const Chip& chip, std::uint8_t requests) {
  const std::uint8_t open = static_cast<std::uint8_t>(requests & ~chip.mask);
  if (open == 0) return -1;
  for (int n = 0; n < 8; ++n) {
    if (chip.inService & (1u << n)) return -1;  // that line or a higher one is being served
    if (open & (1u << n)) return n;
  }
  return -1;
}

// The first chip's due line, with the second chip's requests raising the cascade line.
int Pic8259Pair::Due(int& secondLine) const {
  const std::uint16_t requests = Requests();
  if (requests == 0) return -1;  // the usual case: nothing asks
  secondLine = DueLine(chips_[Second], static_cast<std::uint8_t>(requests >> 8));
  std::uint8_t first = static_cast<std::uint8_t>(requests & 0xFF);
  if (secondLine >= 0) first = static_cast<std::uint8_t>(first | (1u << CascadeLine));
  return DueLine(chips_[First], first);
}

int Pic8259Pair::PendingVector() const {
  int second = -1;
  const int line = Due(second);
  if (line < 0) return -1;
  if (line == CascadeLine) return chips_[Second].vectorBase + second;
  return chips_[First].vectorBase + line;
}

int Pic8259Pair::Acknowledge() {
  int second = -1;
  const int line = Due(second);
  if (line < 0) return -1;
  chips_[First].inService = static_cast<std::uint8_t>(chips_[First].inService | (1u << line));
  if (line != CascadeLine) return chips_[First].vectorBase + line;
  chips_[Second].inService = static_cast<std::uint8_t>(chips_[Second].inService | (1u << second));
  return chips_[Second].vectorBase + second;
}
