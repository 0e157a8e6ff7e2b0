// The attribute in which the local screen writes and clears, as in PC text mode:
// bits 0-3 foreground (3 bright), 4-6 background, 7 blink. Kept by the local interpreter.
#pragma once

#include <cstdint>

inline std::uint8_t CurrentAttr = 0x07;
