// A set of the keys an import file's boards have, as a small bit table (a Bloom filter of two
// bits a key), ASCII letters in either case taken as one: an entry of a long list that has
// none of them is told so by two bits that stay in the cache, before its key is made in full.
// State: the bits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class KeyFilter {
 public:
  // Sixty-four bits for each key expected: about one key in a thousand not added is let by.
  explicit KeyFilter(std::size_t expected);
  void Add(std::string_view key);
  // False only for a key not added, in any letter case.
  bool MayHold(std::string_view key) const;

 private:
  std::vector<std::uint64_t> words_;
  std::uint64_t mask_ = 0;  // of a bit's number
};
