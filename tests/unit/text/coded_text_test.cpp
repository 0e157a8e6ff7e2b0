// Coded texts on the fake machine: what reaches the local screen, the caller's bytes, the
// colours that result, and the bounds on fields that insert fields.
#include "text/coded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/current_attr.h"
#include "base/session.h"
#include "base/settings.h"
#include "terminal/console.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

namespace {

// Runs WriteCoded and WriteCodedLn on a fake machine and compares what is left behind: screen
// rows, attributes, code colours, bells and the caller's bytes. One table serves two tests, first
// on a local screen, then with a caller on COM1, where the sent bytes are compared instead of the
// row and attribute. Code colours outlive a call, so both table tests put them back before each
// case. The remaining tests use that carry-over on purpose, or check the key wait, the clear code
// and the two bounds on nested fields.
struct CodedCase {
  std::string_view name;
  std::string_view text;
  bool bell;
  bool ansi;
  std::string_view screen;  // row 1 afterwards
  std::uint8_t attr;        // CurrentAttr afterwards
  std::int16_t foreground;  // CodeForeground afterwards
  std::int16_t background;
  std::string_view sent;  // bytes to the caller in a remote session
};

// A macro rather than a constant, so that it joins the string literals beside it.
#define ESC "\x1b["

// The attribute is background times 16 plus foreground: "`$`b1y" sets 14, then background 1, which
// gives 0x1E. With ANSI off the attribute stays 0x07 while the code colours still move, as the
// last case shows with 4 and 2.
const CodedCase Cases[] = {
    {"no backquote: written as it stands", "Plain, 100%!", false, true, "Plain, 100%!", 0x07, 0, 0,
     "Plain, 100%!"},
    {"backquote last is written", "end`", false, true, "end`", 0x07, 0, 0, "end`"},
    {"backquote and a last non-code character, upper-cased", "a`q", false, true, "a`Q", 0x07, 0, 0,
     "a`Q"},
    {"two backquotes are both written, the next starts a pass", "``4x", false, true, "``4x", 0x07,
     0, 0, "``4x"},
    {"two backquotes then a code", "```4x", false, true, "``x", 0x04, 4, 0, "``" ESC "0;31;40mx"},
    {"unknown pair: backquote and first letter, then the second as text", "`xy", false, true, "`Xy",
     0x07, 0, 0, "`Xy"},
    {"B8 is no background", "`B8", false, true, "`B8", 0x07, 0, 0, "`B8"},
    {"BU with the bell off is no code", "`bu!", false, true, "`Bu!", 0x07, 0, 0, "`Bu!"},
    {"BU with the bell on rings and takes three", "`BU!", true, true, "!", 0x07, 0, 0, "\a!"},
    {"lower-case bu with the bell on rings too", "`bu!", true, true, "!", 0x07, 0, 0, "\a!"},
    {"foreground codes with background 0", "`4r`0g`%w`^k", false, true, "rgwk", 0x00, 0, 0,
     ESC "0;31;40mr" ESC "0;1;32;40mg" ESC "0;1;37;40mw" ESC "0;30;40mk"},
    {"background before any foreground pairs with black", "`B3x", false, true, "x", 0x30, 0, 3,
     ESC "0;30;46mx"},
    {"lower-case background keeps the foreground", "`$`b1y", false, true, "y", 0x1E, 14, 1,
     ESC "0;1;33;40m" ESC "0;1;33;44my"},
    {"lower-case field, blanks trimmed", "From `cf.", false, true, "From Oslo.", 0x07, 0, 0,
     "From Oslo."},
    {"empty field shows its code in capitals", "[`pn]", false, true, "[`PN]", 0x07, 0, 0, "[`PN]"},
    {"empty sysop name writes nothing", "[`SN]", false, true, "[]", 0x07, 0, 0, "[]"},
    {"blank-only field writes nothing", "[`un]", false, true, "[]", 0x07, 0, 0, "[]"},
    {"a code inside a field colours the rest of the text", "Hi `UA!", false, true, "Hi Nan!", 0x0E,
     14, 0, "Hi " ESC "0;1;33;40mNan!"},
    {"a field inserting fields", "`BN", false, true, "Fjord BBS, Nan", 0x0E, 14, 0,
     "Fjord BBS, " ESC "0;1;33;40mNan"},
    {"ANSI off: colours send nothing yet the code colours change", "`4Red`B2x", false, false,
     "Redx", 0x07, 4, 2, "Redx"},
};

#undef ESC

class CodedTextTest : public ::testing::Test {
 protected:
  // Three blanks are not an empty field: they pass the empty check, then trim to nothing.
  // PhoneNumber and SysopName are not set here, since the PN and SN cases need them empty.
  void SetUp() override {
    SessionInfo.UserName = "   ";
    SessionInfo.FirstName = "Ann";
    SessionInfo.CallingFrom = "Oslo   ";
    SessionInfo.UserAlias = "`$Nan";
    SessionInfo.BbsName = "Fjord BBS, `UA";
  }
  FakeMachine machine;
};

TEST_F(CodedTextTest, TableOnTheLocalScreen) {
  for (const CodedCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    // Fills the session fields again after the reset, so that no case depends on the one before
    // it.
    SetUp();
    machine.screen.ClearWindow(0x07);
    machine.screen.MoveCursor({1, 1});
    SessionInfo.AnsiEnabled = c.ansi;
    Settings.BellEnabled = c.bell ? "y" : "N";
    const std::uint32_t bells = machine.screen.Bells();

    WriteCoded(Str255(c.text));

    EXPECT_EQ(machine.Row(1), c.screen);
    EXPECT_EQ(CurrentAttr, c.attr);
    EXPECT_EQ(CodedText.CodeForeground, c.foreground);
    EXPECT_EQ(CodedText.CodeBackground, c.background);
    // The counter runs on, so only the difference counts. A leading \a in the expected bytes marks
    // the cases that ring, which spares the table another column.
    EXPECT_EQ(machine.screen.Bells() - bells, c.sent.starts_with('\a') ? 1u : 0u);
  }
}

// The same table with a caller on COM1: the bytes on the line.
TEST(CodedTextRemote, TableOnTheCallersLine) {
  FakeMachine fake;
  FakeLine line(fake);
  SessionInfo.IrqNumber = 4;
  SerialOpen(1);
  for (const CodedCase& c : Cases) {
    SCOPED_TRACE(c.name);
    // Without this the background 1 left by "`$`b1y" would still hold in the later "Hi `UA!" case,
    // which would then send 44 where the table has 40.
    CodedText = {};
    SessionInfo.BaudRate = 38400;
    SessionInfo.UserName = "   ";
    SessionInfo.CallingFrom = "Oslo   ";
    SessionInfo.UserAlias = "`$Nan";
    SessionInfo.BbsName = "Fjord BBS, `UA";
    SessionInfo.AnsiEnabled = c.ansi;
    Settings.BellEnabled = c.bell ? "y" : "N";
    const std::uint32_t bells = fake.screen.Bells();
    line.caller.sent.clear();

    WriteCoded(Str255(c.text));
    fake.clock.Pause(1ms);  // the card hands its last bytes over at the machine's waits

    EXPECT_EQ(line.caller.sent, c.sent);
    EXPECT_EQ(CodedText.CodeForeground, c.foreground);
    EXPECT_EQ(CodedText.CodeBackground, c.background);
    EXPECT_EQ(fake.screen.Bells(), bells) << "the bell sounds at the caller's end only";
  }
  SerialClose();
}

// The second call holds no code, so y can be 0x1E only if the 14 on 1 of the first call came back
// after the line end.
TEST_F(CodedTextTest, LineEndResetsAroundItAndGoesOnInTheCodeColour) {
  WriteCodedLn("`$`B1x");
  WriteCoded("y");
  EXPECT_EQ(machine.Row(1), "x");
  EXPECT_EQ(machine.Row(2), "y");
  EXPECT_EQ(machine.AttrAt(1, 2), 0x1E);
}

// DoorSetColor changes the current colour but not the code colours. `B1 therefore pairs with the 4
// kept from the first text, giving 0x14; taking the current 7 would give 0x17.
TEST_F(CodedTextTest, CodeColoursOutliveCallsAndOtherColourChanges) {
  WriteCodedLn("`4first");
  DoorSetColor(7, 0);
  WriteCoded("`B1x");
  EXPECT_EQ(CurrentAttr, 0x14);  // red from the earlier text, on blue
  EXPECT_EQ(machine.Row(1), "first");
  EXPECT_EQ(machine.Row(2), "x");
}

// The keys arrive at five seconds, so the clock shows that the text really waited. Only the two
// letters after the backquote belong to the code, so B is still written.
TEST_F(CodedTextTest, PauseWaitsForOneKeyAndDropsIt) {
  machine.keyboard.TypeAt(5s, "kz");
  WriteCoded("a`paB");
  EXPECT_EQ(machine.Row(1), "aB");
  EXPECT_GE(machine.clock.now, 5s);
  EXPECT_FALSE(machine.keyboard.Empty());  // only one key was taken
}

TEST_F(CodedTextTest, ClearScreenCode) {
  DoorWrite("old text");
  WriteCoded("`*new");
  // The new text standing alone in row 1 shows that the old text is gone and that writing began
  // again at the left edge.
  EXPECT_EQ(machine.Row(1), "new");
}

// A field that names itself is interpreted eight levels deep, then written as it stands.
TEST_F(CodedTextTest, SelfInsertingFieldStopsAtTheDepthBound) {
  SessionInfo.UserName = "a`UN";
  WriteCoded("`UN");
  // Depths one to eight each scan the value and write one a. The next insertion finds the bound
  // reached and writes "a`UN" unscanned, which adds the ninth a and the visible code.
  EXPECT_EQ(machine.Row(1), std::string(MaxFieldDepth + 1, 'a') + "`UN");
}

// Two fields naming each other twice would double at every level without the count bound.
TEST_F(CodedTextTest, FieldsNamingEachOtherStayBounded) {
  // With the depth bound of eight alone, the three codes would grow to 3 + 6 + 12 and so on up to
  // 768, or 1533 insertions.
  SessionInfo.UserName = "u`UA`UA";
  SessionInfo.UserAlias = "a`UN`UN";
  SessionInfo.AnsiEnabled = false;
  WriteCoded("`UN`UN`UN");
  std::string written;
  for (int row = 1; row <= 23; ++row) written += machine.Row(row);
  // Each field inserted shows one lower-case letter; past the count its code shows instead.
  int letters = 0;
  // Codes are shown in capitals, so a lower-case letter can only come from an inserted value, and
  // each value holds exactly one.
  for (char ch : written) letters += ch == 'u' || ch == 'a';
  EXPECT_EQ(letters, MaxFieldInsertions);
  EXPECT_NE(written.find("`UN"), std::string::npos);
}

}  // namespace
