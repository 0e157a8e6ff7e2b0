// The string helpers and the number grammar shared by the configuration and the editors.
#include "base/strings.h"

#include <gtest/gtest.h>

// A tab is no blank here. "x \t " loses its last blank and stops at the tab, which also shields
// the blank before it.
TEST(StringHelpers, TrimRightTakesOnlyTrailingBlanks) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"", ""}, {"   ", ""}, {" a b ", " a b"}, {"name\t", "name\t"}, {"x \t ", "x \t"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimRight(Str255(c.in)).View(), c.out) << c.in;
}

TEST(StringHelpers, UpperCaseChangesOnlyAtoZ) {
  // The brace and, in the next check, the backtick are the neighbours of z and a in ASCII, so a
  // range one too wide would change them.
  EXPECT_EQ(UpperCase("abc xyz 09!{}").View(), "ABC XYZ 09!{}");
  EXPECT_EQ(UpperCase("\x81\xe4\xfe`").View(), "\x81\xe4\xfe`");  // above 127 stays
}

TEST(StringHelpers, TwoDigitsPadsASingleDigit) {
  EXPECT_EQ(TwoDigits(0).View(), "00");
  EXPECT_EQ(TwoDigits(7).View(), "07");
  EXPECT_EQ(TwoDigits(12).View(), "12");
  // Two digits are the least, not the most: a longer number such as a year comes out whole.
  EXPECT_EQ(TwoDigits(1996).View(), "1996");
}

TEST(StringHelpers, TextsAreCutAt255) {
  Str255 text(std::string(300, 'x'));
  // Both ways of filling a text obey the limit: the constructor keeps 255 of the 300 letters, and
  // adding to a full text changes nothing.
  EXPECT_EQ(text.Length(), 255u);
  text += "more";
  EXPECT_EQ(text.Length(), 255u);
}

TEST(NumberGrammar, ConvertsLikeTheDoorReadsNumbers) {
  struct Case {
    std::string_view text;
    bool ok;
    std::int32_t value;
  };
  // The range is checked after the sign is applied: $80000000 is 2147483648, one too many, but
  // with a minus it is the lowest 32-bit value. Blanks may lead a number but not follow it.
  const Case cases[] = {
      {"12", true, 12},
      {"-7", true, -7},
      {"+5", true, 5},
      {"  12", true, 12},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$7FFFFFFF", true, 2147483647},
      {"-$80000000", true, -2147483647 - 1},
      {"$FFFFFFFF", false, 0},
      {"$80000000", false, 0},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"12 ", false, 0},
      {"1A", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"$1G", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that a failed conversion sets the value to 0 rather than leaving it
    // alone.
    std::int32_t value = 99;
    EXPECT_EQ(ConvertNumber(c.text, value), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
  }
}
