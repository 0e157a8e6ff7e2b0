// The PC's serial ports as its BIOS and DOS know them: COM1 to COM4 at their usual I/O
// bases, each on its usual interrupt request line of the first 8259.
#pragma once

#include <cstdint>

struct ComPort {
  std::uint16_t base;
  int irq;
};

inline constexpr ComPort ComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
