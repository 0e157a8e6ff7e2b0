// Screen memory: the window, the cursor, clearing, and the BIOS character output.
#include "platform/pc/screen_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <span>
#include <string>

namespace {

// Checks screen memory through its raw cells: text goes in by the character output calls, and rows
// and attributes are read back from the two bytes of each cell. Row drops trailing blanks, so an
// untouched row reads as an empty string. The short tests work through small examples in windows
// of different shapes. The two long ones compare whole screens instead, first against a plain
// model that copies its rows on each scroll, then between two screens that get the same changes
// but are read at different rates.
std::string Row(ScreenMemory& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column)
    text.push_back(static_cast<char>(
        screen.Cells()[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)]));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The attribute is the odd byte of the cell: column 80 of row 25 gives 24 * 160 + 79 * 2 + 1 =
// 3999, the last byte of the screen.
std::uint8_t Attr(ScreenMemory& screen, int column, int row) {
  return screen.Cells()[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
}

// Sends one byte at a time through WriteChar, so control bytes act on the cursor or the bell
// instead of being drawn.
void Write(ScreenMemory& screen, std::string_view text, std::uint8_t attr = 0x07) {
  for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c), attr);
}

TEST(ScreenMemory, StartsBlankInLightGreyWithTheCursorHome) {
  ScreenMemory screen;
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(Row(screen, row), "");
  EXPECT_EQ(Attr(screen, 80, 25), 0x07);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 1}));
}

TEST(ScreenMemory, CursorMovesAreRelativeToTheWindowAndIgnoredOutsideIt) {
  ScreenMemory screen;
  screen.SetWindow({10, 5, 20, 8});
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 1}));
  EXPECT_EQ(screen.AbsoluteColumn(), 10);
  EXPECT_EQ(screen.AbsoluteRow(), 5);
  // Both coordinates count from 1, so the window's corner is added less one: 10 + 3 - 1 = 12 and 5
  // + 2 - 1 = 6.
  screen.MoveCursor({3, 2});
  EXPECT_EQ(screen.AbsoluteColumn(), 12);
  EXPECT_EQ(screen.AbsoluteRow(), 6);
  // The window is 11 columns by 4 rows, so column 12 and row 5 are the first places outside it. A
  // refused move leaves the cursor where it was instead of clamping it.
  for (CursorPosition outside : {CursorPosition{0, 1}, {1, 0}, {12, 1}, {1, 5}, {-3, -3}}) {
    screen.MoveCursor(outside);
    EXPECT_EQ(screen.Cursor(), (CursorPosition{3, 2})) << outside.column << "," << outside.row;
  }
}

TEST(ScreenMemory, ClearWindowAndClearToEndOfLineStayInsideTheWindow) {
  ScreenMemory screen;
  // The last glyph wraps in the bottom right corner and scrolls the screen once, leaving row 25
  // blank; the checks below keep to the rows above it.
  for (int row = 1; row <= ScreenRows; ++row) Write(screen, std::string(80, 'x'));
  screen.SetWindow({3, 2, 6, 3});
  screen.ClearWindow(0x1E);
  EXPECT_EQ(Row(screen, 1), std::string(80, 'x'));
  EXPECT_EQ(Row(screen, 2), "xx    " + std::string(74, 'x'));
  EXPECT_EQ(Attr(screen, 3, 2), 0x1E);
  EXPECT_EQ(Attr(screen, 7, 2), 0x07);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 1}));

  screen.SetWindow({1, 5, 40, 6});
  screen.MoveCursor({30, 1});
  screen.ClearToEndOfLine(0x70);
  // Columns 30 to 40 are cleared, 11 cells including the one under the cursor; column 41 lies
  // outside the window and keeps its text.
  EXPECT_EQ(Row(screen, 5), std::string(29, 'x') + std::string(11, ' ') + std::string(40, 'x'));
  EXPECT_EQ(Attr(screen, 40, 5), 0x70);
  EXPECT_EQ(Attr(screen, 41, 5), 0x07);
  EXPECT_EQ(screen.Cursor(), (CursorPosition{30, 1}));  // the cursor stays
}

TEST(ScreenMemory, BackspaceCarriageReturnAndLineFeed) {
  ScreenMemory screen;
  screen.SetWindow({5, 1, 80, 23});
  // The letters take columns 5 to 7 of the screen, two backspaces return to column 6, and the X
  // replaces the b.
  Write(screen, "abc\b\bX");
  EXPECT_EQ(Row(screen, 1), "    aXc");  // back one column, erasing nothing
  Write(screen, "\b\b\b\b\b");
  EXPECT_EQ(screen.Cursor().column, 1);  // never left of the window
  Write(screen, "zz\r");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 1}));
  Write(screen, "q\n");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{2, 2}));  // LF keeps the column
}

TEST(ScreenMemory, WrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  ScreenMemory screen;
  // Puts text below the window used next, to show that scrolling that window leaves it alone.
  screen.SetWindow({1, 24, 80, 25});
  Write(screen, "status");
  screen.SetWindow({1, 1, 10, 3});
  // The third row's tenth glyph moves the cursor on at once, which scrolls the window before
  // anything more is written; that is why the last row is already blank.
  Write(screen, "row one\r\nrow two\r\nrow three!");  // ten glyphs fill the row, then wrap
  EXPECT_EQ(screen.Cursor(), (CursorPosition{1, 3}));
  EXPECT_EQ(Row(screen, 1), "row two");
  EXPECT_EQ(Row(screen, 2), "row three!");
  EXPECT_EQ(Row(screen, 3), "");
  Write(screen, "\n", 0x4F);  // the scrolled-in row takes the attribute written with
  EXPECT_EQ(Row(screen, 1), "row three!");
  EXPECT_EQ(Attr(screen, 1, 3), 0x4F);
  EXPECT_EQ(Attr(screen, 11, 3), 0x07);
  EXPECT_EQ(Row(screen, 24), "status");
}

// Screen memory as a plain 4000 bytes, scrolled row by row: what every scroll must give.
struct PlainScreen {
  std::array<std::uint8_t, ScreenBytes> cells{};
  explicit PlainScreen(ScreenMemory& screen) {
    std::copy(screen.Cells().begin(), screen.Cells().end(), cells.begin());
  }
  void Scroll(Window w, std::uint8_t attr) {
    // Offset of a cell's character byte; the attribute is one further on.
    const auto at = [](int column, int row) { return ((row - 1) * 80 + column - 1) * 2; };
    // Goes from the top down, so each row is read before it is overwritten. It stops short of the
    // bottom row, which has nothing below it to copy; a window of one row skips the loop and is
    // only blanked.
    for (int row = w.top; row < w.bottom; ++row)
      for (int column = w.left; column <= w.right; ++column)
        for (int k = 0; k < 2; ++k) cells[at(column, row) + k] = cells[at(column, row + 1) + k];
    for (int column = w.left; column <= w.right; ++column) {
      cells[at(column, w.bottom)] = ' ';
      cells[at(column, w.bottom) + 1] = attr;
    }
  }
};

TEST(ScreenMemory, LongScrollsKeepEveryCellOfEveryWindowShape) {
  // Full-width windows that reach the screen's top, its bottom, both or neither, and one narrower
  // window.
  const Window Windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {1, 3, 80, 23},
                            {1, 2, 80, 25}, {1, 5, 80, 12}, {5, 2, 70, 20}};
  for (const Window window : Windows) {
    ScreenMemory screen;
    // The last row gets no line end, as that would scroll the first one away.
    for (int row = 1; row <= ScreenRows; ++row)  // every row tells where it came from
      Write(screen, "start " + std::to_string(row) + (row < ScreenRows ? "\r\n" : ""), 0x1F);
    screen.SetWindow(window);
    // Starts on the window's last row, counted inside the window (21 for rows 3 to 23), so that
    // every line feed below scrolls exactly once and the model can scroll in step.
    screen.MoveCursor({1, window.bottom - window.top + 1});
    PlainScreen plain(screen);
    // Far more scrolls than the screen can move down its buffer before moving back.
    for (int line = 0; line < 1000; ++line) {
      // Runs from 1 to 127 and changes with each line, so neighbouring rows differ in colour as
      // well as text.
      const auto attr = static_cast<std::uint8_t>(line % 127 + 1);
      Write(screen, "\r\n" + std::to_string(line), attr);
      plain.Scroll(window, attr);
      const std::string text = std::to_string(line);
      for (std::size_t i = 0; i < text.size(); ++i) {
        // In the window from column 5, row 2 to column 70, row 20 the first digit goes to (19 * 80
        // + 4) * 2 = 3048. The numbers have at most three digits, so they never wrap.
        const std::size_t at = ((window.bottom - 1) * 80 + window.left - 1 + i) * 2;
        plain.cells[at] = static_cast<std::uint8_t>(text[i]);
        plain.cells[at + 1] = attr;
      }
      const auto cells = screen.Cells();
      ASSERT_TRUE(std::equal(cells.begin(), cells.end(), plain.cells.begin()))
          << "window " << window.left << "," << window.top << "-" << window.right << ","
          << window.bottom << " after line " << line;
    }
  }
}

// A full-width window scrolls without moving its rows; whatever comes between scrolls (a new
// window, a clear, a cursor move, an erase, a write through the cells) must find every row in
// its place. One screen is looked at after every step, the other only now and then, so its
// rows stay turned by any number of scrolls across all of these.
TEST(ScreenMemory, RowsAreInOrderWhateverComesBetweenScrolls) {
  const Window Windows[] = {{1, 1, 80, 23},  {1, 1, 80, 25}, {1, 4, 80, 9},
                            {1, 24, 80, 25}, {3, 2, 78, 22}, {1, 1, 80, 1}};
  ScreenMemory looked, seldom;
  std::uint32_t seed = 12345;
  // Gives 0 to below - 1 from the upper half of the seed, whose unsigned overflow is well defined.
  // A bound of 0 would divide by zero, and one above 65536 would leave values that never come up.
  const auto roll = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  // Runs the change twice, once for each screen, so random values must be rolled before the call:
  // a roll inside the change would give the screens different input.
  const auto step = [&](const std::function<void(ScreenMemory&)>& change) {
    change(looked);
    (void)looked.Cells();
    change(seldom);
  };
  for (int turn = 0; turn < 4000; ++turn) {
    const auto attr = static_cast<std::uint8_t>(roll(255) + 1);
    // Four of the twelve values pick a special step; the other eight write text, which does the
    // scrolling.
    switch (roll(12)) {
      case 0: {
        const Window window = Windows[roll(std::size(Windows))];
        step([&](ScreenMemory& s) { s.SetWindow(window); });
        break;
      }
      case 1:
        step([&](ScreenMemory& s) { s.ClearWindow(attr); });
        break;
      case 2: {
        // The place may lie outside the current window. The move is then ignored on both screens,
        // and the line is cleared from the old cursor.
        const CursorPosition to{static_cast<int>(roll(80) + 1), static_cast<int>(roll(25) + 1)};
        step([&](ScreenMemory& s) {
          s.MoveCursor(to);
          s.ClearToEndOfLine(attr);
        });
        break;
      }
      case 3: {  // a write straight into the cells, as the sysop's screens restore them
        const std::size_t at = roll(ScreenBytes);
        // An even offset changes a character, an odd one an attribute.
        step([&](ScreenMemory& s) { s.Cells()[at] = attr; });
        break;
      }
      default: {  // text with line feeds: in one run, in runs of glyphs, or a byte at a time
        // The line feed is in here twice, 2 of 19 bytes, to make scrolls frequent.
        static constexpr std::string_view Bytes = "ab\r\n\n\bxyz0123456789";
        std::string text;
        for (std::uint32_t n = roll(200); n > 0; --n)
          text.push_back(Bytes[roll(static_cast<std::uint32_t>(Bytes.size()))]);
        text += std::to_string(turn);
        const std::uint32_t way = roll(3);
        step([&](ScreenMemory& s) {
          const auto bytes =
              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
          if (way == 0) {
            s.WriteChars(bytes, attr);
          } else if (way == 1) {
            for (std::size_t at = 0; at < bytes.size();) {
              std::size_t glyphs = 0;
              while (at + glyphs < bytes.size() && bytes[at + glyphs] > 13) ++glyphs;
              // Control bytes go out singly; the call after this one then gets an empty run, which
              // must draw nothing.
              if (glyphs == 0) s.WriteChar(bytes[at++], attr);
              s.WriteGlyphs(bytes.subspan(at, glyphs), attr);
              at += glyphs;
            }
          } else {
            Write(s, text, attr);
          }
        });
      }
    }
    // The cursor can be compared on every turn because this does not read the cells. Reading the
    // cells of seldom here as well would make it the same test as looked.
    ASSERT_EQ(seldom.AbsoluteColumn(), looked.AbsoluteColumn()) << "turn " << turn;
    ASSERT_EQ(seldom.AbsoluteRow(), looked.AbsoluteRow()) << "turn " << turn;
    if (roll(10) != 0) continue;
    const auto cells = seldom.Cells();
    const auto expected = looked.Cells();
    ASSERT_TRUE(std::equal(cells.begin(), cells.end(), expected.begin())) << "turn " << turn;
  }
}

TEST(ScreenMemory, BellsAreCountedAndDrawNothing) {
  ScreenMemory screen;
  // Only the A moves the cursor, so it ends in column 2.
  Write(screen, "\a\aA\a");
  EXPECT_EQ(screen.Bells(), 3u);
  EXPECT_EQ(Row(screen, 1), "A");
  EXPECT_EQ(screen.Cursor(), (CursorPosition{2, 1}));
}

TEST(ScreenMemory, WindowIsClampedToTheScreen) {
  ScreenMemory screen;
  screen.SetWindow({0, -2, 99, 30});
  EXPECT_EQ(screen.CurrentWindow(), (Window{1, 1, 80, 25}));
  // A right or bottom edge before the left or top one is raised to it, leaving a window of one
  // cell.
  screen.SetWindow({50, 10, 20, 5});
  EXPECT_EQ(screen.CurrentWindow(), (Window{50, 10, 50, 10}));
}

}  // namespace
