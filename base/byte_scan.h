// Finding the few bytes that act in a run of text eight at a time: a word of eight bytes
// is tested at once, and only a word that may hold such a byte is looked at byte by byte.
// Standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t EveryByte(std::uint8_t b) { return 0x0101010101010101ULL * b; }

// Nonzero exactly when some byte of the word is below n, for n up to 128.
constexpr std::uint64_t AnyByteBelow(std::uint64_t word, std::uint8_t n) {
  return (word - EveryByte(n)) & ~word & EveryByte(0x80);
}

constexpr std::uint64_t AnyByteEqual(std::uint64_t word, std::uint8_t b) {
  return AnyByteBelow(word ^ EveryByte(b), 1);
}

inline std::uint64_t WordAt(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// How many bytes at the front of [from, to) do not act. mayAct(word) must be true of every
// word that holds a byte that acts; a word it wrongly suspects only costs a byte-wise look.
template <typename WordTest>
std::size_t QuietRun(const std::uint8_t* from, const std::uint8_t* to,
                     const std::array<bool, 256>& acts, WordTest mayAct) {
  const std::uint8_t* at = from;
  for (;;) {
    while (to - at >= 8 && !mayAct(WordAt(at))) at += 8;
    const std::uint8_t* const stop = to - at >= 8 ? at + 8 : to;
    while (at < stop && !acts[*at]) ++at;
    if (at < stop || at == to) return static_cast<std::size_t>(at - from);
  }
}
