// Mirrors the 80x25 screen memory on the sysop's terminal: UTF-8 glyphs, SGR colours, only
// the cells changed since the last flush, the cursor and the bell. Holds what was last drawn.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pc/screen_memory.h"

class TerminalRenderer {
 public:
  // Takes one flush's bytes; false when the terminal is gone (the renderer then stops).
  using Sink = std::function<bool(std::string_view)>;

  TerminalRenderer(ScreenMemory& screen, Sink sink);

  // The terminal's size; a terminal smaller than 80x25 shows the top left part that fits.
  void SetSize(int rows, int columns);
  // Clears the terminal and draws every cell, as at start and after a resize.
  void Repaint();
  // Draws what changed, rings new bells, places and shows or hides the cursor.
  void Flush();
  // Flushes, then leaves the terminal as a shell expects it: plain colours, cursor shown at
  // the screen's cursor, line wrap back on. Repaint takes it over again.
  void Release();
  bool Live() const { return live_; }

 private:
  void Emit(std::string_view bytes);
  void DrawCell(int column, int row);
  void MoveTo(int column, int row);
  void SetAttribute(std::uint8_t attr);
  void PlaceCursor(bool forceVisibility);
  void DrawChanges();
  void RingBells();  // the bells rung since the last draw, a burst as a few
  void Send();

  ScreenMemory& screen_;
  Sink sink_;
  bool live_ = true;
  int rows_ = ScreenRows, columns_ = ScreenColumns;  // of the terminal
  std::array<std::uint8_t, ScreenBytes> drawn_{};    // what the terminal shows
  std::uint32_t bells_ = 0;
  std::string out_;
  // The terminal's own state as last set; -1 when it is not known.
  int attr_ = -1;
  int column_ = -1, row_ = -1;
  int cursorVisible_ = -1;
};
