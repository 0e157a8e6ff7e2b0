// The eight-at-a-time scan finds the first byte that acts wherever it lies in a word, and
// reads past bytes its word test only suspects.
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

constexpr std::array<bool, 256> Acts = [] {
  std::array<bool, 256> acts{};
  acts[7] = acts[27] = true;
  return acts;
}();

bool MayAct(std::uint64_t word) { return (AnyByteBelow(word, 14) | AnyByteEqual(word, 27)) != 0; }

TEST(ByteScan, WordTestsAreExactAndMarkTheFirstByteLowest) {
  for (int b = 0; b < 256; ++b) {
    for (int place = 0; place < 8; ++place) {
      std::uint64_t word = EveryByte(0xFF);
      word &= ~(0xFFULL << (place * 8));
      word |= static_cast<std::uint64_t>(b) << (place * 8);
      EXPECT_EQ(AnyByteBelow(word, 14) != 0, b < 14) << b << " at " << place;
      EXPECT_EQ(AnyByteEqual(word, 27) != 0, b == 27) << b << " at " << place;
      // A second byte that matches further on: the lowest mark is still the first one.
      if (b < 14 && place < 7) {
        const std::uint64_t both = word & ~(0xFFULL << (place * 8 + 8));
        EXPECT_EQ(std::countr_zero(AnyByteBelow(both, 14)) / 8, place) << b;
      }
    }
  }
}

TEST(ByteScan, StopsAtTheFirstActingByteAndReadsPastSuspectedOnes) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::vector<std::uint8_t> bytes(length, 'a');
      for (std::size_t i = 1; i < length; i += 5) bytes[i] = 12;  // suspected, does not act
      if (at < length) bytes[at] = (at % 2 == 0) ? 27 : 7;
      const std::size_t run = QuietRun(bytes.data(), bytes.data() + length, Acts, MayAct);
      EXPECT_EQ(run, at) << "length " << length;
    }
  }
}

}  // namespace
