// Line and number input: limits, Backspace, the echo, and the number conversion.
#include "terminal/line_input.h"

#include <gtest/gtest.h>

#include "base/session.h"
#include "tests/support/registry_fixture.h"

namespace {

// Types scripted keys into the fake keyboard, lets DoorReadLine or DoorReadNumber consume them up
// to the carriage return, then compares the result with the echo that Take() hands over. Result
// and echo are checked apart because they differ: erased characters stay in the echo, and a number
// field shows bytes it does not keep. Each case takes its own echo before the next one starts.
class LineInputTest : public RegistryTest {};

TEST_F(LineInputTest, ReadLine) {
  struct Case {
    std::string_view name;
    std::int16_t maximum;
    std::string keys, result, echo;
  };
  // In the second case a to o fill the 15 places and p is refused, so Backspace removes o and Z
  // takes its place.
  const Case cases[] = {
      {"Enter on an empty line", 15, "\r", "", "\r\n"},
      {"the sixteenth character of 15 is neither kept nor shown; Backspace makes room", 15,
       "abcdefghijklmnop\bZ\r", "abcdefghijklmnZ", "abcdefghijklmno\b \bZ\r\n"},
      {"a maximum of 0 means 80", 0, std::string(81, 'x') + "\r", std::string(80, 'x'),
       std::string(80, 'x') + "\r\n"},
      {"a negative maximum means 80", -5, std::string(81, 'y') + "\r", std::string(80, 'y'),
       std::string(80, 'y') + "\r\n"},
      {"no line holds more than 255", 300, std::string(256, 'z') + "\r", std::string(255, 'z'),
       std::string(255, 'z') + "\r\n"},
      {"Backspace on an empty line shows nothing", 50, "\bab\b\x7f\b\x7f\r", "",
       "ab\b \b\b \b\r\n"},
      {"DEL is Backspace; blanks are kept as typed", 50, " ab\x7f \r", " a ", " ab\b \b \r\n"},
      {"control bytes are neither kept nor shown", 50, "a\x01\x0c\x1b\n\tb\r", "ab", "ab\r\n"},
      {"the high half is kept as typed", 50, "\x80\xff\r", "\x80\xff", "\x80\xff\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.keyboard.Type(c.keys);
    EXPECT_EQ(DoorReadLine(c.maximum).String(), c.result);
    EXPECT_EQ(Take(), c.echo);
    // A key left over here would be read as the start of the next case.
    EXPECT_TRUE(fake.keyboard.Empty());
  }
}

TEST_F(LineInputTest, ReadNumber) {
  struct Case {
    std::string text;
    std::int16_t value;
  };
  // Values within 32 bits keep their low 16 bits: 40000 - 65536 = -25536. Beyond that the result
  // is 0, not a cut: 99999999999 would otherwise leave E7FFh. Leading blanks are skipped, but a
  // trailing blank or letter makes the whole text 0.
  const Case cases[] = {
      {"12", 12},        {"-7", -7},         {"$FF", 255},       {"$ff", 255},      {"  12", 12},
      {"+12", 12},       {"12 ", 0},         {"1A", 0},          {"+", 0},          {"$", 0},
      {"", 0},           {"   ", 0},         {"99999999999", 0}, {"40000", -25536}, {"65536", 0},
      {"-32769", 32767}, {"2147483647", -1}, {"2147483648", 0},  {"-$10", -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    fake.keyboard.Type(c.text + "\r");
    EXPECT_EQ(DoorReadNumber(), c.value);
    EXPECT_EQ(Take(), c.text + "\r\n");
  }
}

TEST_F(LineInputTest, ReadNumberEditing) {
  // The literal is split because \x01 followed by 5 would be read as one hex escape.
  fake.keyboard.Type(
      "\b1\x7f\b2\x01"
      "5\b\r");  // Backspace on nothing shows nothing
  EXPECT_EQ(DoorReadNumber(), 2);
  EXPECT_EQ(Take(), "1\b \b25\b \b\r\n") << "DEL and BS erase; the control byte goes";

  // Past 255 characters every byte is still shown but no longer kept.
  const std::string typed = std::string(254, ' ') + "7" + "8888";
  fake.keyboard.Type(typed + "\r");
  // The 254 blanks and the 7 fill all 255 places; keeping one more byte would give 78.
  EXPECT_EQ(DoorReadNumber(), 7);
  EXPECT_EQ(Take(), typed + "\r\n");
}

TEST_F(LineInputTest, ASysopKeyWhileTypingLeavesTheLineAlone) {
  const std::int16_t minutes = SessionInfo.MinutesLeft;
  fake.keyboard.Type("ab");
  fake.keyboard.Extended(64);  // F6: five more minutes
  fake.keyboard.Type("c\r");
  EXPECT_EQ(DoorReadLine(15).String(), "abc");
  EXPECT_EQ(Take(), "abc\r\n");
  EXPECT_NE(SessionInfo.MinutesLeft, minutes) << "the sysop key was not acted on";

  fake.keyboard.Type("4");
  // The digits on either side of the key must still join into one number.
  fake.keyboard.Extended(64);
  fake.keyboard.Type("2\r");
  EXPECT_EQ(DoorReadNumber(), 42);
}

}  // namespace
