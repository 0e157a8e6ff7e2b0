// Finding the few bytes that act in a run of text sixteen and eight at a time: a word of
// eight bytes is tested at once, and the first byte it marks is the only one looked at.
// Standard library only.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t EveryByte(std::uint8_t b) { return 0x0101010101010101ULL * b; }

// Marks (high bit) the bytes of the word below n, for n up to 128: nonzero exactly when there
// is one, and the lowest mark is one. A borrow can mark a byte above it as well.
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

// How many bytes at the front of [from, to) do not act. suspects(word) marks with its high
// bit every byte of the word that may act, and at least every one that does; the lowest mark
// must be a byte the test holds true of (as the tests above give). A byte marked that does
// not act only costs a look.
template <typename WordTest>
std::size_t QuietRun(const std::uint8_t* from, const std::uint8_t* to,
                     const std::array<bool, 256>& acts, WordTest suspects) {
  const std::uint8_t* at = from;
  // Sixteen bytes at a time while none of them may act, the usual case in a run of text.
  while (to - at >= 16 && (suspects(WordAt(at)) | suspects(WordAt(at + 8))) == 0) at += 16;
  while (to - at >= 8) {
    const std::uint64_t marks = suspects(WordAt(at));
    if (marks == 0) {
      at += 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      at += std::countr_zero(marks) / 8;  // the first byte in memory is the lowest
      if (acts[*at]) break;
      ++at;
    } else {
      const std::uint8_t* const end = at + 8;
      while (at < end && !acts[*at]) ++at;
      if (at < end) break;
    }
  }
  while (at < to && !acts[*at]) ++at;
  return static_cast<std::size_t>(at - from);
}
