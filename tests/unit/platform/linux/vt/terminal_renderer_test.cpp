// The renderer against a string sink, read back through a real terminal emulator one row and
// one column larger than the renderer is told, so that drawing past the edge shows.
#include "platform/linux/vt/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/linux/vt/cp437.h"
#include "tests/support/terminal_screen.h"

namespace {

// Edits screen memory by hand, lets a TerminalRenderer bring a terminal up to date, and checks
// both the exact bytes sent and the picture they give. A test changes cells or the cursor, then
// calls Flush or Repaint, which empty the byte string, run the renderer and feed its output to the
// terminal model. ExpectTerminalMatches then compares model and screen memory cell by cell. The
// model keeps its state between calls, so it must be fed everything the renderer sends: a test
// that calls the renderer directly has to clear and feed the string itself, as the release test
// does.
struct Rig {
  explicit Rig(int rows = 25, int columns = 80) { renderer.SetSize(rows, columns); }
  // What the next flush sends, also fed to the terminal model.
  std::string Flush() {
    sent.clear();
    renderer.Flush();
    terminal.Feed(sent);
    ++writes;
    return sent;
  }
  std::string Repaint() {
    sent.clear();
    renderer.Repaint();
    terminal.Feed(sent);
    return sent;
  }
  void Put(int column, int row, std::uint8_t c, std::uint8_t attr) {
    // A row is 80 cells of two bytes, character then attribute: column 40 of row 12 starts at 11 *
    // 160 + 39 * 2 = 1838, and its attribute is at 1839.
    const auto at = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
    screen.Cells()[at] = c;
    screen.Cells()[at + 1] = attr;
  }
  // Every cell that fits the terminal shows what screen memory holds.
  void ExpectTerminalMatches(int rows = 25, int columns = 80) {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const auto at = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
        const std::uint8_t c = screen.Cells()[at], attr = screen.Cells()[at + 1];
        const ScreenCell shown = terminal.At(column, row);
        // A failed ASSERT leaves only this helper; the calling test records the failure and runs
        // on.
        ASSERT_EQ(shown.glyph, Cp437Glyph(c)) << column << "," << row;
        ASSERT_EQ(int{shown.attr}, int{attr}) << column << "," << row;
      }
    }
  }

  // Must stay declared above the renderer, whose initializer uses it: members are built in
  // declaration order.
  ScreenMemory screen;
  std::string sent;
  int writes = 0;
  TerminalRenderer renderer{screen, [this](std::string_view bytes) {
                              // Appending keeps the whole output even if it comes in several
                              // calls. Returning true reports that the terminal is still there;
                              // the last test returns false.
                              sent.append(bytes);
                              return true;
                            }};
  TerminalScreen terminal{26, 81};
};

TEST(TerminalRenderer, RepaintClearsTheTerminalAndDrawsTheBlankScreen) {
  Rig rig;
  rig.terminal.Feed("garbage left by the shell");
  const std::string sent = rig.Repaint();
  EXPECT_NE(sent.find("\x1b[2J"), std::string::npos);
  rig.ExpectTerminalMatches();
  EXPECT_FALSE(rig.terminal.Autowrap());  // the last cell must not scroll the terminal
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.CursorColumn(), 1);
  EXPECT_EQ(rig.terminal.CursorRow(), 1);
}

TEST(TerminalRenderer, SendsOnlyWhatChangedAndNothingWhenNothingDid) {
  Rig rig;
  rig.Repaint();
  EXPECT_EQ(rig.Flush(), "");
  rig.Put(40, 12, 'Q', 0x07);
  const std::string sent = rig.Flush();
  // No colour sequence precedes the Q because 0x07 is the colour the blank screen already has. The
  // escape sequence names the row first, Put the column.
  EXPECT_EQ(sent, "\x1b[12;40HQ\x1b[1;1H");  // the cell, then the cursor goes back home
  EXPECT_EQ(rig.Flush(), "");
}

TEST(TerminalRenderer, GlyphsAndColoursOfEveryByteAndAttribute) {
  Rig rig;
  rig.Repaint();
  for (int i = 0; i < 256; ++i) {
    // Byte i lands in rows 1 to 4, 64 to a row: 127 goes to column 64 of row 2. The second block,
    // from row 10, holds one glyph throughout and runs the attributes backwards, so each attribute
    // is tried with two different characters.
    rig.Put(1 + i % 64, 1 + i / 64, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
    rig.Put(1 + i % 64, 10 + i / 64, 0xDB, static_cast<std::uint8_t>(255 - i));
  }
  rig.Flush();
  rig.ExpectTerminalMatches();
  EXPECT_EQ(rig.terminal.At(0xFE % 64 + 1, 0xFE / 64 + 1).glyph, U'\u25A0');  // black square
  EXPECT_EQ(rig.terminal.At(1, 1).glyph, U' ');                               // 0 shows blank
  EXPECT_EQ(rig.terminal.At(2, 1).glyph, U'\u263A');
  EXPECT_EQ(rig.terminal.At(64, 2).glyph, U'\u2302');  // 127
}

TEST(TerminalRenderer, RandomScreensAlwaysMatchAfterAFlush) {
  Rig rig;
  rig.Repaint();
  // The fixed seed makes a failing round come back on the next run of the same build.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // From 0 to 39 changes, so a round may move nothing but the cursor.
    const int changes = static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i)
      rig.Put(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25),
              static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()));
    rig.screen.MoveCursor(
        {1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25)});
    rig.Flush();
    rig.ExpectTerminalMatches();
    ASSERT_EQ(rig.terminal.CursorColumn(), rig.screen.AbsoluteColumn());
    ASSERT_EQ(rig.terminal.CursorRow(), rig.screen.AbsoluteRow());
  }
  EXPECT_EQ(rig.terminal.DrawnOutside(25, 80), 0);
}

TEST(TerminalRenderer, CursorVisibilityFollowsTheCursorShape) {
  Rig rig;
  rig.Repaint();
  // The 0x2000 bit hides the cursor; the same shape without it, set further down, shows it again.
  rig.screen.SetCursorShape(0x2000 | 0x0607);
  EXPECT_EQ(rig.Flush(), "\x1b[?25l");
  EXPECT_FALSE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.Flush(), "");
  rig.screen.SetCursorShape(0x0607);
  rig.Flush();
  EXPECT_TRUE(rig.terminal.CursorVisible());
}

TEST(TerminalRenderer, EachNewBellRingsOnce) {
  Rig rig;
  rig.screen.WriteChar(7, 0x07);  // before the first paint (a start-up error's): rung with it
  rig.Repaint();
  EXPECT_EQ(rig.terminal.Bells(), 1);
  rig.Repaint();
  EXPECT_EQ(rig.terminal.Bells(), 1) << "a repaint rings no bell twice";
  rig.screen.WriteChar(7, 0x07);
  rig.screen.WriteChar(7, 0x07);
  rig.Flush();
  // One bell from before plus the two written since the last paint: bells that fall between two
  // flushes are not merged into one.
  EXPECT_EQ(rig.terminal.Bells(), 3);
  rig.Flush();
  EXPECT_EQ(rig.terminal.Bells(), 3);
}

TEST(TerminalRenderer, ASmallTerminalShowsWhatFitsAndNoMore) {
  Rig rig(10, 30);
  rig.Repaint();
  // Fills all 25 rows, far past the 10 by 30 terminal. The letter changes with the row ('B' in row
  // 1, 'Z' in row 25), so a row drawn in the wrong place shows.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      rig.Put(column, row, static_cast<std::uint8_t>('A' + row % 26), 0x1E);
  rig.screen.MoveCursor({50, 20});
  rig.Flush();
  rig.ExpectTerminalMatches(10, 30);
  EXPECT_EQ(rig.terminal.DrawnOutside(10, 30), 0);
  EXPECT_FALSE(rig.terminal.CursorVisible());  // the cursor is off the terminal
  rig.screen.MoveCursor({5, 5});
  rig.Flush();
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_EQ(rig.terminal.CursorColumn(), 5);
}

TEST(TerminalRenderer, ReleaseFlushesAndLeavesPlainColoursAndAVisibleCursor) {
  Rig rig;
  rig.Repaint();
  rig.screen.SetCursorShape(0x2000);
  rig.Flush();
  rig.screen.MoveCursor({7, 3});
  // Left unflushed on purpose: the Z can reach the terminal only if Release flushes first.
  rig.Put(1, 1, 'Z', 0x9C);
  rig.sent.clear();
  rig.renderer.Release();
  rig.terminal.Feed(rig.sent);
  EXPECT_EQ(rig.terminal.At(1, 1).glyph, U'Z');
  EXPECT_TRUE(rig.terminal.CursorVisible());
  EXPECT_TRUE(rig.terminal.Autowrap());
  EXPECT_EQ(rig.terminal.CursorColumn(), 7);
  EXPECT_EQ(rig.terminal.CursorRow(), 3);
  // The last six bytes are the cursor's place, row 3 and column 7, so nothing may be sent after
  // it.
  EXPECT_EQ(rig.sent.substr(rig.sent.size() - 6), "\x1b[3;7H");
  EXPECT_NE(rig.sent.find("\x1b[0m"), std::string::npos);
  // Taken over again: hidden cursor and no wrap once more.
  rig.Repaint();
  // Screen memory still holds the hidden shape set above; Release showed the cursor on the
  // terminal only.
  EXPECT_FALSE(rig.terminal.CursorVisible());
  EXPECT_FALSE(rig.terminal.Autowrap());
}

TEST(TerminalRenderer, StopsWhenTheTerminalIsGone) {
  ScreenMemory screen;
  int calls = 0;
  TerminalRenderer renderer(screen, [&calls](std::string_view) {
    ++calls;
    return false;
  });
  renderer.Repaint();
  EXPECT_FALSE(renderer.Live());
  // Gives the next flush something to send, so that the count staying at 1 means the renderer held
  // back, not that it had nothing to do.
  screen.WriteChar('x', 0x07);
  renderer.Flush();
  renderer.Release();
  EXPECT_EQ(calls, 1);
}

}  // namespace
