// The bits: two of one hash each key; a key is hashed eight bytes at a time with its ASCII
// capitals made small on the way, so no lowered copy of it is made.
#include "tools/list/key_filter.h"

#include <cstring>

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15;

// The eight bytes with 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
std::uint64_t FoldCase(std::uint64_t word) {
  const std::uint64_t low = word & ~Highs;  // each byte's lower seven bits: no carry between
  const std::uint64_t atLeastA = low + Ones * (0x80 - 'A');
  const std::uint64_t pastZ = low + Ones * (0x80 - 'Z' - 1);
  const std::uint64_t capital = atLeastA & ~pastZ & ~word & Highs;
  return word | (capital >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

std::uint64_t EightAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t Round(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ FoldCase(word)) * Golden;
  return hash ^ (hash >> 29);
}

std::uint64_t HashOf(std::string_view key) {
  const char* at = key.data();
  std::size_t left = key.size();
  std::uint64_t hash = left * Golden;
  for (; left >= 8; at += 8, left -= 8) hash = Round(hash, EightAt(at));
  if (left > 0) {
    // The last bytes, as the top of the word that ends with them when there is one before
    // (one load, not a copy byte by byte), else gathered one by one.
    std::uint64_t tail = 0;
    if (key.size() >= 8) {
      tail = EightAt(at + left - 8) >> (8 * (8 - left));
    } else {
      for (std::size_t i = 0; i < left; ++i)
        tail |= std::uint64_t{static_cast<std::uint8_t>(at[i])} << (8 * i);
    }
    hash = Round(hash, tail);
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCD;
  return hash ^ (hash >> 33);
}

}  // namespace

KeyFilter::KeyFilter(std::size_t expected) {
  std::size_t bits = 512;
  while (bits < expected * 64) bits *= 2;
  words_.assign(bits / 64, 0);
  mask_ = bits - 1;
}

void KeyFilter::Add(std::string_view key) {
  const std::uint64_t hash = HashOf(key);
  for (const std::uint64_t bit : {hash & mask_, (hash >> 32) & mask_})
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool KeyFilter::MayHold(std::string_view key) const {
  const std::uint64_t hash = HashOf(key);
  for (const std::uint64_t bit : {hash & mask_, (hash >> 32) & mask_})
    if ((words_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  return true;
}
