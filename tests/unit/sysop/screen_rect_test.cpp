// Screen copies and the repaint: rectangles packed row after row, and both screens drawn
// again byte for byte, with a colour only where it changes, and none with ANSI off.
#include "sysop/screen_rect.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "base/current_attr.h"
#include "tests/unit/sysop/chat_fixture.h"

namespace {

using ScreenCopy = ChatFixture;

TEST_F(ScreenCopy, ARectangleIsPackedRowAfterRowAndGoesBackUnchanged) {
  auto cells = Screen().Cells();
  std::iota(cells.begin(), cells.end(), std::uint8_t{0});  // every byte tells where it was
  Screen().MoveCursor({7, 9});
  CurrentAttr = 0x1E;
  std::vector<std::uint8_t> rect(2 * 3 * 2);
  SaveScreenRect(79, 24, 80, 25, rect);  // the bottom right corner: status area included
  const std::size_t first = 23 * 160 + 78 * 2, second = 24 * 160 + 78 * 2;
  const std::vector<std::uint8_t> expected = {
      cells[first],  cells[first + 1],  cells[first + 2],  cells[first + 3],
      cells[second], cells[second + 1], cells[second + 2], cells[second + 3]};
  rect.resize(8);
  EXPECT_EQ(rect, expected);

  const std::vector<std::uint8_t> before = Cells();
  std::vector<std::uint8_t> stamp(3 * 2 * 2, 0xAA);
  RestoreScreenRect(2, 1, 4, 2, stamp);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const std::size_t at = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
      const bool inside = row <= 2 && column >= 2 && column <= 4;
      EXPECT_EQ(cells[at], inside ? 0xAA : before[at]) << column << "," << row;
    }
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{7, 9}));
  EXPECT_EQ(Screen().CurrentWindow(), (Window{1, 1, 80, 23}));
  EXPECT_EQ(CurrentAttr, 0x1E);
}

TEST_F(ScreenCopy, ARectangleOutsideTheScreenOrItsBufferIsRefused) {
  std::vector<std::uint8_t> small(10);
  EXPECT_THROW(SaveScreenRect(1, 1, 6, 1, small), std::logic_error);
  EXPECT_THROW(SaveScreenRect(0, 1, 2, 1, small), std::logic_error);
  EXPECT_THROW(RestoreScreenRect(80, 26, 80, 26, small), std::logic_error);
  EXPECT_THROW(RestoreScreenRect(3, 1, 2, 1, small), std::logic_error);
}

// An image of blanks in grey with "Hi" in yellow on blue at the top, an X at the end of row
// 22, and two cells of row 23 that are never repainted.
ScreenImage SmallImage() {
  ScreenImage image{};
  for (std::size_t at = 0; at < image.size(); at += 2) {
    image[at] = ' ';
    image[at + 1] = 0x07;
  }
  const auto put = [&image](int column, int row, char c, std::uint8_t attr) {
    const std::size_t at = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
    image[at] = static_cast<std::uint8_t>(c);
    image[at + 1] = attr;
  };
  put(1, 1, 'H', 0x1E);
  put(2, 1, 'i', 0x1E);
  put(80, 22, 'X', 0x07);
  put(79, 23, 'Y', 0x4F);
  put(80, 23, 'Z', 0x4F);
  put(5, 24, 'S', 0x70);  // the old status area is not the caller's
  return image;
}

TEST_F(ScreenCopy, TheRepaintSendsAColourOnlyWhereTheAttributeChanges) {
  Remote(9600, true);
  const ScreenImage image = SmallImage();
  RepaintScreen(image, 10, 5, 14, 1);
  const std::string blanks(80 - 2 + 80 * 21 - 1, ' ');
  const std::string expected =
      "\x1b[0;1;33;44m"
      "\x1b[2J\x1b[H"
      "\x1b[0;1;33;44mHi"  // the first cell differs from 0
      "\x1b[0;37;40m" +
      blanks + "X" + std::string(78, ' ') + "\x1b[0;1;33;44m \b\x1b[5;10H";
  EXPECT_EQ(Sent(), expected);
  // The local screen is the image again, and the cursor and colour are as asked.
  EXPECT_EQ(RowText(1), "Hi");
  EXPECT_EQ(machine.AttrAt(1, 1), 0x1E);
  EXPECT_EQ(machine.CharAt(80, 22), 'X');
  EXPECT_EQ(machine.CharAt(79, 23), ' ');
  EXPECT_EQ(machine.CharAt(80, 23), ' ');
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{10, 5}));
  EXPECT_EQ(CurrentAttr, 0x1E);
}

TEST_F(ScreenCopy, WithAnsiOffTheRepaintIsTextAloneInOneColour) {
  Remote(9600, false);
  RepaintScreen(SmallImage(), 10, 5, 14, 1);
  const std::string expected =
      "\x0c"
      "Hi" +
      std::string(80 - 2 + 80 * 21 - 1, ' ') + "X" + std::string(78, ' ') + " \b";
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(RowText(1), "Hi");
  EXPECT_EQ(machine.AttrAt(1, 1), 0x07);
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{79, 23}));  // no cursor move either
}

}  // namespace
