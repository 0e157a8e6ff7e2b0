// The local ANSI interpreter, case by case: each row of the table is written whole, and
// again split at every byte with the status line redrawn in between, as the door does
// between two writes; the screen, the cursor and the attribute must come out the same.
#include "terminal/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "base/current_attr.h"
#include "base/session.h"
#include "sysop/status_line.h"
#include "tests/support/fake_machine.h"

namespace {

using Rows = std::map<int, std::string>;  // rows 1-23 not named here must be blank

// Column and row count from 1 on the screen. A cell is named where the colour matters, since the
// text of a row cannot show the attribute of a blank.
struct Cell {
  int column, row;
  std::uint8_t attr;
};

// The field order is the order of the values in the table, so a field added in the middle would
// shift the rows that follow it.
struct AnsiCase {
  std::string_view name;
  std::string before;  // written first, whole, to set the scene
  std::string bytes;
  // Texts are given without trailing blanks: after a clear from column 4 the row "abcdef" is
  // expected as "abc".
  Rows rows;
  // Column first, then row, the reverse of the order in the sequence: ESC [ 10 ; 5 H expects {5,
  // 10}.
  CursorPosition cursor;
  // The value CurrentAttr must have at the end: blink 0x80, background in bits 4-6, bright 0x08,
  // foreground in bits 0-2. For 0;1;33;44 the foreground 33 is 6, with bright 0x0E, and the
  // background 44 adds 0x10, which gives 0x1E. Without the leading 0 an earlier blink stays,
  // giving 0x9E.
  std::uint8_t attr;
  // Empty by default, so a row of the table may leave it out.
  std::vector<Cell> cells = {};
};

// The parentheses matter: with braces the string would be built from a list of two characters
// instead of a count and a character. n must not be negative, as the cast would turn it into a
// huge length.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Text that fills rows 1-23, one letter per row, so scrolls and clears show.
std::string FullWindow() {
  std::string text;
  for (int row = 1; row <= 23; ++row) {
    text += Repeat(static_cast<char>('a' + row - 1), 3);
    // No line end after row 23, as that would scroll row 1 away. The cursor is left at column 4 of
    // row 23, which the cases starting from this text rely on.
    if (row < 23) text += "\r\n";
  }
  return text;
}

// The expected picture of FullWindow's text, from "aaa" in row 1 to "www" in row 23. Both must use
// the same letters and the same length.
Rows FullWindowRows() {
  Rows rows;
  for (int row = 1; row <= 23; ++row) rows[row] = Repeat(static_cast<char>('a' + row - 1), 3);
  return rows;
}

// Works on its own copy, so a case can change one row without touching another's. A row can be
// replaced or added but not removed; an empty text does the same, since Check treats it as blank.
Rows Edit(Rows rows, const Rows& changes) {
  for (const auto& [row, text] : changes) rows[row] = text;
  return rows;
}

// These constants are built at start-up in the order they stand here, so they must come before
// Cases, which copies from them.
const std::string WindowText = FullWindow();
// Forty + Forty.substr(1) makes 79 characters, which leaves the cursor in column 80 without
// wrapping.
const std::string Forty = Repeat('x', 40);
const std::string Eighty = Repeat('y', 80);

// Sequences followed by a digit or a hex letter are split into two literals, because \x1b7 would
// be read as one longer hex escape. Moves by a count are refused rather than shortened when they
// would leave the window: from row 1, 22 B reaches row 23, but 23 B stays in row 1.
const AnsiCase Cases[] = {
    // Plain characters and the idle-state controls.
    {"plain text is character output",
     "",
     "Hello\r\nWorld",
     {{1, "Hello"}, {2, "World"}},
     {6, 2},
     0x07},
    {"NUL shows nothing", "", std::string("a\0b", 3), {{1, "ab"}}, {3, 1}, 0x07},
    {"backspace in column 1 does nothing", "", "\b", {}, {1, 1}, 0x07},
    {"backspace erases to the left", "", "abc\b", {{1, "ab"}}, {3, 1}, 0x07},
    {"DEL erases like backspace",
     "",
     "abc\x7f"
     "d",
     {{1, "abd"}},
     {4, 1},
     0x07},
    {"tab in column 1 goes to column 9", "", "\t", {}, {9, 1}, 0x07},
    {"tab in column 8 writes one blank", "", "1234567\tx", {{1, "1234567 x"}}, {10, 1}, 0x07},
    {"tab on a stop still writes blanks to the next",
     "",
     "12345678\t",
     {{1, "12345678"}},
     {17, 1},
     0x07},
    {"tab in column 80 wraps to the next row",
     "",
     Forty + Forty.substr(1) + "\tz",
     {{1, Forty + Forty.substr(1)}, {2, "z"}},
     {2, 2},
     0x07},
    {"form feed clears the window", WindowText, "\f", {}, {1, 1}, 0x07},
    {"bell sounds and draws nothing", "", "a\ab", {{1, "ab"}}, {3, 1}, 0x07},
    {"CR alone returns to column 1", "", "abc\rX", {{1, "Xbc"}}, {2, 1}, 0x07},

    // The escape state.
    {"ESC 7 shows the escape glyph, then 7",
     "",
     "\x1b"
     "7",
     {{1,
       "\x1b"
       "7"}},
     {3, 1},
     0x07},
    {"ESC then backspace is output as it is", "", "ab\x1b\b", {{1, "ab\x1b"}}, {3, 1}, 0x07},
    {"ESC then tab draws the tab glyph", "", "\x1b\t", {{1, "\x1b\t"}}, {3, 1}, 0x07},
    {"two escapes then [K: one glyph, then clear to the end",
     "abcdef\r",
     "\x1b\x1b[K",
     {{1, "\x1b"}},
     {2, 1},
     0x07},

    // The bracket state: finals with no parameter.
    {"ESC [ A goes up one row", "\r\n\r\nab", "\x1b[A", {{3, "ab"}}, {3, 2}, 0x07},
    {"ESC [ A in row 1 stays", "ab", "\x1b[A", {{1, "ab"}}, {3, 1}, 0x07},
    {"ESC [ B goes down one row", "ab", "\x1b[B", {{1, "ab"}}, {3, 2}, 0x07},
    {"ESC [ B on row 23 stays (the status rows are outside)",
     std::string(22, '\n'),
     "\x1b[B",
     {},
     {1, 23},
     0x07},
    {"ESC [ C goes right one column", "", "\x1b[C", {}, {2, 1}, 0x07},
    {"ESC [ C in column 80 stays",
     Forty + Forty.substr(1) + "\x1b[C",
     "\x1b[C",
     {{1, Forty + Forty.substr(1)}},
     {80, 1},
     0x07},
    {"ESC [ D goes left one column", "ab", "\x1b[D", {{1, "ab"}}, {2, 1}, 0x07},
    {"ESC [ D in column 1 stays", "", "\x1b[D", {}, {1, 1}, 0x07},
    {"ESC [ H goes home", "\r\n\r\nabc", "\x1b[H", {{3, "abc"}}, {1, 1}, 0x07},
    {"ESC [ F goes home too", "\r\nabc", "\x1b[F", {{2, "abc"}}, {1, 1}, 0x07},
    {"ESC [ K clears to the end of the line",
     "abcdef\x1b[3D",
     "\x1b[K",
     {{1, "abc"}},
     {4, 1},
     0x07},
    {"ESC [ s, text, ESC [ u returns to the saved place",
     "\r\n  ",
     "\x1b[sHello\r\n\x1b[u!",
     {{2, "  !ello"}},
     {4, 2},
     0x07},
    {"ESC [ u before any save goes to 1,1", "\r\nabc", "\x1b[u", {{2, "abc"}}, {1, 1}, 0x07},
    {"ESC [ ; 5 H drops ESC [ ; and shows 5H", "", "\x1b[;5H", {{1, "5H"}}, {3, 1}, 0x07},
    {"ESC [ f is dropped, not a move; what follows is text",
     "ab",
     "\x1b[fX",
     {{1, "abX"}},
     {4, 1},
     0x07},
    {"ESC [ J without a parameter is dropped, clearing nothing",
     WindowText,
     "\x1b[JX",
     Edit(FullWindowRows(), {{23, "wwwX"}}),
     {5, 23},
     0x07},
    {"ESC [ m is dropped and does not reset the colour",
     "\x1b[1;31m",
     "\x1b[mX",
     {{1, "X"}},
     {2, 1},
     0x0C,
     {{1, 1, 0x0C}}},

    // The parameters state.
    {"ESC [ 3 A goes up three rows", "\r\n\r\n\r\n\r\nab", "\x1b[3A", {{5, "ab"}}, {3, 2}, 0x07},
    {"ESC [ 9 A from row 5 stays", "\r\n\r\n\r\n\r\nab", "\x1b[9A", {{5, "ab"}}, {3, 5}, 0x07},
    {"ESC [ 22 B goes to row 23", "", "\x1b[22B", {}, {1, 23}, 0x07},
    {"ESC [ 23 B from row 1 stays", "", "\x1b[23B", {}, {1, 1}, 0x07},
    {"ESC [ 79 C goes to column 80", "", "\x1b[79C", {}, {80, 1}, 0x07},
    {"ESC [ 2 D goes left two", "abcd", "\x1b[2D", {{1, "abcd"}}, {3, 1}, 0x07},
    {"ESC [ 0 A does not move", "ab", "\x1b[0A", {{1, "ab"}}, {3, 1}, 0x07},
    {"only the first number of a move counts", "", "\x1b[2;9B", {}, {1, 3}, 0x07},
    {"ESC [ 10 ; 5 H goes to column 5, row 10", "", "\x1b[10;5H", {}, {5, 10}, 0x07},
    {"ESC [ 10 H goes to column 1, row 10", "abc", "\x1b[10H", {{1, "abc"}}, {1, 10}, 0x07},
    {"ESC [ 10 ; H does not move", "abc", "\x1b[10;H", {{1, "abc"}}, {4, 1}, 0x07},
    {"ESC [ 10 ; 5 F moves like H", "", "\x1b[10;5F", {}, {5, 10}, 0x07},
    {"ESC [ 0 H is outside the window", "abc", "\x1b[0H", {{1, "abc"}}, {4, 1}, 0x07},
    {"a move to row 24 is outside the window", "abc", "\x1b[24;1H", {{1, "abc"}}, {4, 1}, 0x07},
    {"a move to column 81 is outside the window", "abc", "\x1b[1;81H", {{1, "abc"}}, {4, 1}, 0x07},
    {"a move to 23,80 is inside", "", "\x1b[23;80H", {}, {80, 23}, 0x07},
    {"ESC [ 2 J clears the window, not the status rows", WindowText, "\x1b[2J", {}, {1, 1}, 0x07},
    {"ESC [ 2 J clears in the current attribute",
     "abc",
     "\x1b[41m\x1b[2J",
     {},
     {1, 1},
     0x47,
     {{1, 1, 0x47}, {80, 23, 0x47}}},
    {"ESC [ 1 J and ESC [ 0 J do nothing",
     WindowText,
     "\x1b[1J\x1b[0J",
     FullWindowRows(),
     {4, 23},
     0x07},
    {"ESC [ 2 ; 9 J still clears: only the first counts", "abc", "\x1b[2;9J", {}, {1, 1}, 0x07},
    {"ESC [ 5 K is dropped", "abcdef\r", "\x1b[5K", {{1, "abcdef"}}, {1, 1}, 0x07},
    {"ESC [ 1 s is dropped and saves nothing",
     "\r\nab",
     "\x1b[1s\x1b[u",
     {{2, "ab"}},
     {1, 1},
     0x07},
    {"an unknown final drops the whole sequence", "", "\x1b[12xy", {{1, "y"}}, {2, 1}, 0x07},
    {"an over-long parameter text is cut, then acts",
     WindowText,
     std::string("\x1b[2") + std::string(400, ';') + "J",
     {},
     {1, 1},
     0x07},

    // Graphic rendition.
    {"ESC [ 0 m sets light grey on black", "\x1b[1;5;31;44m", "\x1b[0m", {}, {1, 1}, 0x07},
    {"0;1;33;44 gives yellow on blue", "\x1b[5;32;41m", "\x1b[0;1;33;44m", {}, {1, 1}, 0x1E},
    {"without the leading 0 blink stays", "\x1b[5m", "\x1b[1;33;44m", {}, {1, 1}, 0x9E},
    {"a foreground keeps the bright bit", "\x1b[1;31m", "\x1b[32m", {}, {1, 1}, 0x0A},
    {"a background keeps foreground and blink", "\x1b[5;1;36m", "\x1b[41m", {}, {1, 1}, 0xCB},
    {"an empty number before m reads as 0", "\x1b[1;44m", "\x1b[5;m", {}, {1, 1}, 0x07},
    {"an empty number between two ; reads as 0", "\x1b[44m", "\x1b[1;;32m", {}, {1, 1}, 0x02},
    {"unknown numbers change nothing", "\x1b[36m", "\x1b[2;38;48;99;65535m", {}, {1, 1}, 0x03},
    {"text is drawn in the current attribute",
     "",
     "\x1b[1;33;44mA\x1b[0mB",
     {{1, "AB"}},
     {3, 1},
     0x07,
     {{1, 1, 0x1E}, {2, 1, 0x07}}},
    {"erased characters take the current attribute",
     "ab\x1b[41m",
     "\b",
     {{1, "a"}},
     {2, 1},
     0x47,
     {{2, 1, 0x47}}},

    // Wrapping and scrolling inside the window.
    {"80 characters wrap to the next row", "", Eighty, {{1, Eighty}}, {1, 2}, 0x07},
    {"the last column of row 23 scrolls rows 1-23",
     WindowText + "\x1b[23;80H",
     "Z",
     Edit(
         [] {
           // The picture after one scroll: row 2 moves to row 1 and "aaa" is lost. Z landed in
           // column 80 of row 23 before the scroll, so it is expected in row 22 after "www" and 76
           // blanks, 80 columns in all. Row 23 gets no entry and so must be blank.
           Rows r = FullWindowRows();
           Rows s;
           for (int i = 2; i <= 23; ++i) s[i - 1] = r[i];
           return s;
         }(),
         {{22, "www" + Repeat(' ', 76) + "Z"}}),
     {1, 23},
     0x07},
    {"line feed on row 23 scrolls in a blank row of the current attribute",
     WindowText + "\x1b[42m",
     "\n",
     [] {
       // The same shift by one row, but the cursor stays in column 4, since a line feed alone does
       // not return it. Background 42 over grey is 0x27 and fills only the new row; the blank at
       // column 4 of row 22 moved up with its old 0x07.
       Rows r = FullWindowRows();
       Rows s;
       for (int i = 2; i <= 23; ++i) s[i - 1] = r[i];
       return s;
     }(),
     {4, 23},
     0x27,
     {{1, 23, 0x27}, {80, 23, 0x27}, {4, 22, 0x07}}},
};

// Put in row 24 before a case runs, so a scroll, clear or move that reaches past row 23 damages it
// and shows.
const std::string StatusSentinel = "status rows belong to the sysop";

class AnsiTable : public ::testing::TestWithParam<AnsiCase> {
 protected:
  // Windows are given as left, top, right, bottom. The sentinel goes straight to the screen with
  // its own attribute, past the interpreter, and the door's window comes last so that the case
  // starts inside rows 1-23. SplitAtEveryByte calls this again for each split.
  void SetUp() override {
    Screen().SetWindow({1, 24, 80, 25});
    for (char c : StatusSentinel) Screen().WriteChar(static_cast<std::uint8_t>(c), 0x70);
    Screen().SetWindow({1, 1, 80, 23});
    SessionInfo.UserName = "Test Caller";
    SessionInfo.ProgramName = "Skarnvik v2.0";
  }

  // The length comes from the view and not from a terminator, so the NUL in the middle of a case
  // is written too.
  void Write(std::string_view bytes) {
    for (char c : bytes) LocalWriteChar(static_cast<std::uint8_t>(c));
  }

  // statusDrawn says that DrawStatusLine has run: rows 24 and 25 then hold its output instead of
  // the sentinel and are not compared.
  void Check(const AnsiCase& c, bool statusDrawn) {
    for (int row = 1; row <= 23; ++row) {
      // A row the case does not name is compared with an empty text, so stray output anywhere in
      // the window fails the case.
      const auto found = c.rows.find(row);
      EXPECT_EQ(machine.Row(row), found == c.rows.end() ? "" : found->second) << "row " << row;
    }
    if (!statusDrawn) {
      EXPECT_EQ(machine.Row(24), StatusSentinel);
      EXPECT_EQ(machine.Row(25), "");
    }
    EXPECT_EQ(Screen().Cursor(), c.cursor)
        << "cursor " << Screen().Cursor().column << "," << Screen().Cursor().row;
    EXPECT_EQ(CurrentAttr, c.attr);
    for (const Cell& cell : c.cells)
      EXPECT_EQ(machine.AttrAt(cell.column, cell.row), cell.attr)
          << "cell " << cell.column << "," << cell.row;
    // A status redraw that left its own window in force would send the caller's next output to the
    // wrong rows.
    EXPECT_EQ(Screen().CurrentWindow(), (Window{1, 1, 80, 23}));
    // The cases end with their sequences finished or dropped; bytes still held here would swallow
    // the text that follows.
    EXPECT_TRUE(Interpreter.AnsiSequence.empty());
  }

  FakeMachine machine;
};

// The scene is set through the same interpreter as the bytes under test, so colours and saved
// places from it carry over into the case.
TEST_P(AnsiTable, Whole) {
  const AnsiCase& c = GetParam();
  Write(c.before);
  Write(c.bytes);
  Check(c, false);
}

// Both parts have at least one byte, so a case of a single byte, such as the form feed, has no
// split here and is checked by Whole alone.
TEST_P(AnsiTable, SplitAtEveryByte) {
  const AnsiCase& c = GetParam();
  for (std::size_t at = 1; at < c.bytes.size(); ++at) {
    SCOPED_TRACE("split at byte " + std::to_string(at));
    // Each split needs a fresh start, or the colour, the held sequence and the screen of the one
    // before would leak in. SetUp comes after the reset because it fills in the session names and
    // draws on the new screen.
    ResetDoorState();
    machine.screen = ScreenMemory();
    SetUp();
    Write(c.before);
    Write(c.bytes.substr(0, at));
    // The redraw may fall inside a sequence: ESC [ 3 A split at 2 is ESC [, the status line, then
    // 3A. The held text, cursor and colour must all survive it.
    DrawStatusLine(true);
    Write(c.bytes.substr(at));
    Check(c, true);
    // One bad split is enough; the trace names its byte, and the later ones would mostly repeat
    // the failure.
    if (HasFailure()) return;
  }
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique. The
// index in front keeps them apart even when two names agree in their first 40 characters. The cast
// is needed because isalnum is undefined for negative values.
std::string CaseName(const ::testing::TestParamInfo<AnsiCase>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return std::to_string(info.index) + "_" + name.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Interpreter, AnsiTable, ::testing::ValuesIn(Cases), CaseName);

// The held text includes the ESC and the bracket and is emptied by the final letter, not before.
TEST(AnsiInterpreter, SequenceSurvivesBetweenWritesAndIsKeptAsText) {
  FakeMachine machine;
  Screen().SetWindow({1, 1, 80, 23});
  LocalWriteChar(27);
  EXPECT_EQ(Interpreter.AnsiSequence, "\x1b");
  LocalWriteChar('[');
  LocalWriteChar('1');
  LocalWriteChar(';');
  EXPECT_EQ(Interpreter.AnsiSequence, "\x1b[1;");
  LocalWriteChar('5');
  LocalWriteChar('m');
  EXPECT_EQ(Interpreter.AnsiSequence, "");
  // From the starting 0x07, the 1 adds bright for 0x0F and the 5 adds blink for 0x8F.
  EXPECT_EQ(CurrentAttr, 0x8F);
}

// No final letter is sent, so the text is still held when its size is read. The limit counts ESC
// and the bracket: of the 300 digits, 253 are kept.
TEST(AnsiInterpreter, ParametersAreCutAt255Characters) {
  FakeMachine machine;
  Screen().SetWindow({1, 1, 80, 23});
  for (char c : std::string("\x1b[") + std::string(300, '1'))
    LocalWriteChar(static_cast<std::uint8_t>(c));
  EXPECT_EQ(Interpreter.AnsiSequence.size(), 255u);
}

TEST(AnsiInterpreter, MovesAreRelativeToTheWindowInForce) {
  FakeMachine machine;
  // A window of 20 columns and 5 rows whose corner is at column 11, row 6 of the screen.
  Screen().SetWindow({11, 6, 30, 10});
  for (char c : std::string_view("\x1b[3;4Hx\x1b[6;1Hy"))
    LocalWriteChar(static_cast<std::uint8_t>(c));
  // Row 3, column 4 of the window is screen column 11 + 3 = 14 and row 6 + 2 = 8.
  EXPECT_EQ(machine.CharAt(14, 8), 'x');
  EXPECT_EQ(machine.CharAt(15, 8), 'y');  // row 6 of a 5-row window is outside: no move
  // The cursor is counted within the window: x in column 4 and y in column 5 leave it in column 6.
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{6, 3}));
}

TEST(AnsiInterpreter, EachAnsiColourGivesItsPcColour) {
  // Indexed by the ANSI number. The PC numbers have the red and blue bits exchanged, so 1 and 4
  // change places, as do 3 and 6, while 0, 2, 5 and 7 stay.
  const std::uint8_t pc[8] = {0, 4, 2, 6,
                              1, 5, 3, 7};  // black red green yellow blue magenta cyan white
  for (int colour = 0; colour < 8; ++colour) {
    FakeMachine machine;
    Screen().SetWindow({1, 1, 80, 23});
    // The leading 0 clears what was set before, so the whole attribute can be compared and not
    // just the colour's bits.
    const std::string foreground = "\x1b[0;3" + std::to_string(colour) + "m";
    for (char c : foreground) LocalWriteChar(static_cast<std::uint8_t>(c));
    EXPECT_EQ(CurrentAttr, pc[colour]) << "3" << colour;
    const std::string background = "\x1b[0;4" + std::to_string(colour) + "m";
    for (char c : background) LocalWriteChar(static_cast<std::uint8_t>(c));
    // The 0 brings the foreground back to 7, and the shift binds tighter than the or: red is 4 <<
    // 4 | 7 = 0x47.
    EXPECT_EQ(CurrentAttr, 0x07 | pc[colour] << 4) << "4" << colour;
  }
}

// The number is handed back through the second argument and the unread text as the result. Text
// without leading digits gives 0 and comes back whole.
TEST(TakeNumber, ReadsLeadingDigits) {
  struct Case {
    std::string text;
    std::uint16_t value;
    std::string rest;
  };
  const Case cases[] = {
      {"", 0, ""},      {"m", 0, "m"},        {"12;5H", 12, ";5H"},
      {"007x", 7, "x"}, {"65535", 65535, ""}, {"65536", 0, ""},  // 16-bit, as the door reads it
      {";3", 0, ";3"},
  };
  for (const Case& c : cases) {
    // A value no case expects, so those that expect 0 prove that it was written.
    std::uint16_t value = 99;
    EXPECT_EQ(TakeNumber(c.text, value), c.rest) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Goes through all 256 byte values, since those from 128 up turn negative where char is signed
  // and must still not count as digits.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(IsDigit(static_cast<char>(c)), c >= '0' && c <= '9') << c;
}

}  // namespace
