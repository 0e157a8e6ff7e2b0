// The caller's side of DoorReadKey: what today's terminals send for one key press, read as
// one key. A cursor or function key sequence is taken whole and dropped, a CR with the LF or
// NUL that came with it is one Enter, and a lone Escape stays a key. No state between calls:
// a byte that is not part of the key stays in the receive ring for the next read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// How long the next byte of one key may take to come: a terminal sends a key's bytes in one
// write, and even at 300 bits per second a byte takes 33 ms.
inline constexpr std::chrono::milliseconds CallerKeyGap{50};

// Waits, without spinning, until a byte from the caller is in the receive ring or the
// deadline has passed; true for a byte. False at once when the caller or the host is gone.
bool WaitCallerByte(std::chrono::milliseconds deadline);

// Takes the next key from the receive ring (call when SerialCharReady); nothing when what
// came was a key sequence, which no key of the door maps to.
std::optional<std::uint8_t> TakeCallerKey();

// Takes the next byte as the caller typed it (call when SerialCharReady), Escape and what
// follows it included; only an Enter's CR LF or CR NUL is one CR, as for a key.
std::uint8_t TakeCallerChar();
