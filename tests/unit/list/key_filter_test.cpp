// The import's filter of keys: every key added is held in any letter case, whatever its length
// and whatever stands beside it in memory; others are almost all refused, and no byte but an
// ASCII letter is taken for another.
#include "tools/list/key_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A key of that length in mixed case, digits and dots among the letters.
std::string KeyOfLength(std::size_t length, int seed) {
  std::string key;
  for (std::size_t i = 0; i < length; ++i) {
    const int n = static_cast<int>(i) * 7 + seed;
    key += n % 5 == 0   ? '.'
           : n % 3 == 0 ? static_cast<char>('0' + n % 10)
                        : static_cast<char>((n % 2 ? 'A' : 'a') + n % 26);
  }
  return key;
}

std::string Flipped(std::string key) {
  for (char& c : key) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

TEST(KeyFilter, HoldsEveryKeyInEitherCaseAtEveryLengthWhateverFollowsIt) {
  KeyFilter filter(1);  // past its size too: more keys only let more others by
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string key = KeyOfLength(length, 1);
    // The key as a view into a longer text: the bytes after it are no part of it.
    const std::string stored = key + "XXXXXXXX";
    filter.Add(std::string_view(stored).substr(0, length));
    const std::string probed = Flipped(key) + "yyyyyyyy";
    SCOPED_TRACE(length);
    EXPECT_TRUE(filter.MayHold(std::string_view(probed).substr(0, length)));
    EXPECT_TRUE(filter.MayHold(key));
  }
}

TEST(KeyFilter, RefusesAlmostEveryOtherKey) {
  KeyFilter filter(1000);
  for (int i = 0; i < 1000; ++i) filter.Add("telnet://board" + std::to_string(i) + ".example");
  int passed = 0;
  for (int i = 1000; i < 21000; ++i)
    passed += filter.MayHold("telnet://board" + std::to_string(i) + ".example") ? 1 : 0;
  EXPECT_LT(passed, 100);  // one in a thousand is expected
}

TEST(KeyFilter, OnlyAsciiLettersAreTakenInEitherCase) {
  // The neighbours of the letters' ranges, and code page 437 bytes whose low bits are letters.
  const std::pair<std::string_view, std::string_view> others[] = {
      {"@", "`"}, {"[", "{"}, {"\xC1", "\xE1"}, {"\xDA", "\xFA"}, {"\xC1", "A"},
  };
  for (const auto& [added, probed] : others) {
    KeyFilter filter(1);
    filter.Add(added);
    SCOPED_TRACE(std::string(added) + " " + std::string(probed));
    EXPECT_FALSE(filter.MayHold(probed));
  }
}

}  // namespace
