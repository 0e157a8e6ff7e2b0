// The screen memory drawn on a VT-style terminal through one write per flush.
#include "platform/linux/vt/terminal_renderer.h"

#include <algorithm>

#include "base/colour_order.h"
#include "platform/linux/vt/cp437.h"

namespace {
constexpr std::uint32_t MostBellsAtOnce = 8;  // a burst of bells is one noise anyway
constexpr int ShortGap = 4;                   // cells; a cursor move takes six bytes or more

std::size_t CellAt(int column, int row) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
}
}  // namespace

TerminalRenderer::TerminalRenderer(ScreenMemory& screen, Sink sink)
    : screen_(screen), sink_(std::move(sink)), bells_(screen.Bells()) {}

void TerminalRenderer::SetSize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
}

void TerminalRenderer::Emit(std::string_view bytes) { out_.append(bytes); }

void TerminalRenderer::MoveTo(int column, int row) {
  if (column == column_ && row == row_) return;
  Emit("\x1b[");
  Emit(std::to_string(row));
  Emit(";");
  Emit(std::to_string(column));
  Emit("H");
  column_ = column;
  row_ = row;
}

void TerminalRenderer::SetAttribute(std::uint8_t attr) {
  if (attr == attr_) return;
  const int foreground = SwapColourOrder(attr) + ((attr & 0x08) != 0 ? 90 : 30);
  const int background = SwapColourOrder(static_cast<std::uint8_t>(attr >> 4)) + 40;
  Emit((attr & 0x80) != 0 ? "\x1b[0;5;" : "\x1b[0;");
  Emit(std::to_string(foreground));
  Emit(";");
  Emit(std::to_string(background));
  Emit("m");
  attr_ = attr;
}

void TerminalRenderer::DrawCell(int column, int row) {
  const auto cells = screen_.Cells();
  const std::size_t at = CellAt(column, row);
  MoveTo(column, row);
  SetAttribute(cells[at + 1]);
  AppendUtf8(out_, Cp437Glyph(cells[at]));
  drawn_[at] = cells[at];
  drawn_[at + 1] = cells[at + 1];
  // Line wrap is off, so the last column keeps the terminal's cursor where it is.
  if (column < columns_) {
    column_ = column + 1;
  } else {
    column_ = -1;
  }
}

void TerminalRenderer::PlaceCursor(bool forceVisibility) {
  const int column = screen_.AbsoluteColumn(), row = screen_.AbsoluteRow();
  const bool fits = column <= columns_ && row <= rows_;
  const int visible = fits && (screen_.CursorShape() & CursorHidden) == 0 ? 1 : 0;
  if (fits) MoveTo(column, row);
  if (forceVisibility || visible != cursorVisible_) {
    Emit(visible != 0 ? "\x1b[?25h" : "\x1b[?25l");
    cursorVisible_ = visible;
  }
}

void TerminalRenderer::Send() {
  if (!out_.empty() && live_ && !sink_(out_)) live_ = false;
  out_.clear();
}

void TerminalRenderer::Repaint() {
  if (!live_) return;
  // Line wrap off: a glyph in the last column of the last row must not scroll the terminal.
  Emit("\x1b[0m\x1b[?7l\x1b[H\x1b[2J");
  attr_ = -1;
  column_ = row_ = 1;
  const int rows = std::min(rows_, ScreenRows), columns = std::min(columns_, ScreenColumns);
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column) DrawCell(column, row);
  // Bells rung before the first paint ring now: a start-up error's two are its only sound.
  RingBells();
  PlaceCursor(true);
  Send();
}

void TerminalRenderer::Flush() {
  if (!live_) return;
  DrawChanges();
  Send();
}

void TerminalRenderer::DrawChanges() {
  const auto cells = screen_.Cells();
  const int rows = std::min(rows_, ScreenRows), columns = std::min(columns_, ScreenColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t at = CellAt(column, row);
      if (cells[at] == drawn_[at] && cells[at + 1] == drawn_[at + 1]) continue;
      // A short gap of unchanged cells costs less drawn again than jumped over.
      if (row == row_ && column_ > 0 && column > column_ && column - column_ <= ShortGap)
        for (int skipped = column_; skipped < column; ++skipped) DrawCell(skipped, row);
      DrawCell(column, row);
    }
  }
  RingBells();
  PlaceCursor(false);
}

void TerminalRenderer::RingBells() {
  const std::uint32_t bells = screen_.Bells();
  for (std::uint32_t i = 0; i < std::min(bells - bells_, MostBellsAtOnce); ++i) Emit("\a");
  bells_ = bells;
}

void TerminalRenderer::Release() {
  if (!live_) return;
  DrawChanges();  // in the same write as the hand-back
  Emit("\x1b[0m\x1b[?7h\x1b[?25h");
  const int column = std::min(screen_.AbsoluteColumn(), columns_);
  const int row = std::min(screen_.AbsoluteRow(), rows_);
  column_ = row_ = -1;
  MoveTo(column, row);
  Send();
  attr_ = -1;
  column_ = row_ = -1;
  cursorVisible_ = -1;
}
