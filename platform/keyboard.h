// The local keyboard as the BIOS gives it: an extended key reads as 0 and then its scan code.
#pragma once

#include <cstdint>

struct Keyboard {
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;
  virtual std::uint8_t ReadKey() = 0;  // call after KeyPressed; never blocks the door
  // False when nobody can ever type on it (a door started without a terminal).
  virtual bool Present() { return true; }
};

namespace ScanCodes {
inline constexpr std::uint8_t AltD = 32;
inline constexpr std::uint8_t F1 = 59;
inline constexpr std::uint8_t F6 = 64;
inline constexpr std::uint8_t F7 = 65;
inline constexpr std::uint8_t F9 = 67;
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
}  // namespace ScanCodes
