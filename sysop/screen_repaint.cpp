// Both screens drawn again from a copy of the local screen: rows 1-23, a colour sequence
// only where the attribute changes, none with ANSI off. No state.
#include <cstddef>

#include "base/session.h"
#include "sysop/screen_rect.h"
#include "terminal/console.h"

void RepaintScreen(const ScreenImage& image, int column, int row, std::int16_t foreground,
                   std::int16_t background) {
  DoorSetColor(foreground, background);
  DoorClearScreen();
  std::uint8_t lastSent = 0;
  for (int y = 1; y <= 23; ++y) {
    // Row 23 stops at column 78: nothing written may reach its last column, which would
    // scroll both screens.
    const int lastColumn = y == 23 ? 78 : ScreenColumns;
    for (int x = 1; x <= lastColumn; ++x) {
      const std::size_t at = static_cast<std::size_t>((y - 1) * ScreenColumns + (x - 1)) * 2;
      const std::uint8_t attr = image[at + 1];
      if (SessionInfo.AnsiEnabled && attr != lastSent) {
        DoorWrite(AnsiColorCode(attr));
        lastSent = attr;
      }
      DoorWrite(Str255(static_cast<char>(image[at])));
    }
  }
  DoorSetColor(foreground, background);
  DoorWrite(" \b");
  DoorGotoXY(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
}
