// The order of the colour bits: the PC's attribute has blue, green, red from bit 0, ANSI's
// colour numbers red, green, blue. Standard library only.
#pragma once

#include <cstdint>

// Swapping bits 0 and 2 turns one order into the other, in both directions.
constexpr std::uint8_t SwapColourOrder(std::uint8_t colour) {
  constexpr std::uint8_t Swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Swapped[colour & 0x07];
}
