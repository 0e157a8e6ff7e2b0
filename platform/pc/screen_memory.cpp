// Text-mode screen memory with the window and character output of the PC BIOS.
#include "platform/pc/screen_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_scan.h"

ScreenMemory::ScreenMemory() {
  for (std::size_t i = 0; i < ScreenBytes; i += 2) {
    buffer_[i] = ' ';
    buffer_[i + 1] = 0x07;
  }
}

void ScreenMemory::SetWindow(Window window) {
  window.left = std::clamp(window.left, 1, ScreenColumns);
  window.right = std::clamp(window.right, window.left, ScreenColumns);
  window.top = std::clamp(window.top, 1, ScreenRows);
  window.bottom = std::clamp(window.bottom, window.top, ScreenRows);
  window_ = window;
  column_ = window_.left;
  row_ = window_.top;
}

CursorPosition ScreenMemory::Cursor() {
  return {column_ - window_.left + 1, row_ - window_.top + 1};
}

void ScreenMemory::MoveCursor(CursorPosition to) {
  const int column = window_.left + to.column - 1;
  const int row = window_.top + to.row - 1;
  if (to.column < 1 || to.row < 1 || column > window_.right || row > window_.bottom) return;
  column_ = column;
  row_ = row;
}

void ScreenMemory::ClearWindow(std::uint8_t attr) {
  for (int row = window_.top; row <= window_.bottom; ++row)
    for (int column = window_.left; column <= window_.right; ++column)
      PutCell(column, row, ' ', attr);
  column_ = window_.left;
  row_ = window_.top;
}

void ScreenMemory::ClearToEndOfLine(std::uint8_t attr) {
  for (int column = column_; column <= window_.right; ++column) PutCell(column, row_, ' ', attr);
}

void ScreenMemory::LineFeed(std::uint8_t attr) {
  if (row_ < window_.bottom) {
    ++row_;
    return;
  }
  // Scroll the window up one row; the new bottom row is blank in the current attribute.
  ScrollWindow();
  // Filled through a local pointer: stores through the cells cannot change the window, and
  // the compiler may fill the row in wide stores.
  std::uint8_t* bottom = CellAt(window_.left, window_.bottom);
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  for (std::size_t i = 0; i < width; i += 2) {
    bottom[i] = ' ';
    bottom[i + 1] = attr;
  }
}

void ScreenMemory::ScrollWindow() {
  if (ScrollByMovingBase()) return;
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  if (width == RowBytes) {  // rows as wide as the screen lie end to end: one move
    std::memmove(CellAt(1, window_.top), CellAt(1, window_.top + 1),
                 static_cast<std::size_t>(window_.bottom - window_.top) * RowBytes);
    return;
  }
  for (int row = window_.top; row < window_.bottom; ++row)
    std::memmove(CellAt(window_.left, row), CellAt(window_.left, row + 1), width);
}

// A window as wide as the screen scrolls by starting the screen one row further down the
// buffer; only the rows outside the window (the status rows under the door's window) are
// moved, back to their places. Worth it while those are fewer than the rows inside.
bool ScreenMemory::ScrollByMovingBase() {
  const int above = window_.top - 1, below = ScreenRows - window_.bottom;
  if (window_.left != 1 || window_.right != ScreenColumns ||
      above + below >= window_.bottom - window_.top)
    return false;
  if (base_ + ScreenBytes + RowBytes > buffer_.size()) {  // no room left: back to the front
    std::memmove(buffer_.data(), Base(), ScreenBytes);
    base_ = 0;
  }
  std::uint8_t* const before = Base();
  base_ += RowBytes;
  std::memmove(Base(), before, static_cast<std::size_t>(above) * RowBytes);
  std::memmove(CellAt(1, window_.bottom + 1),
               before + static_cast<std::size_t>(window_.bottom) * RowBytes,
               static_cast<std::size_t>(below) * RowBytes);
  return true;
}

void ScreenMemory::WriteChar(std::uint8_t c, std::uint8_t attr) {
  switch (c) {
    case 7:  // the bell sounds, nothing is drawn
      ++bells_;
      return;
    case 8:  // back one column, erasing nothing
      if (column_ > window_.left) --column_;
      return;
    case 13:
      column_ = window_.left;
      return;
    case 10:
      LineFeed(attr);
      return;
    default:
      Glyph(c, attr);
  }
}

namespace {

// The bytes WriteChar does something with other than drawing a glyph: all below 14.
constexpr std::array<bool, 256> BiosActs = [] {
  std::array<bool, 256> acts{};
  for (const int c : {7, 8, 10, 13}) acts[static_cast<std::size_t>(c)] = true;
  return acts;
}();

std::uint64_t MayHoldBiosAct(std::uint64_t word) { return AnyByteBelow(word, 14); }

}  // namespace

void ScreenMemory::WriteChars(std::span<const std::uint8_t> bytes, std::uint8_t attr) {
  const std::uint8_t* next = bytes.data();
  const std::uint8_t* const end = next + bytes.size();
  while (next < end) {
    if (BiosActs[*next] || column_ > window_.right) {  // the cursor is never left past the row
      WriteChar(*next++, attr);
      continue;
    }
    // Plain glyphs up to the end of the row go in one stretch; the one that reaches the
    // window's right edge wraps as a single glyph would.
    const std::size_t room = static_cast<std::size_t>(window_.right - column_ + 1);
    const std::size_t glyphs =
        QuietRun(next, next + std::min(room, static_cast<std::size_t>(end - next)), BiosActs,
                 MayHoldBiosAct);
    std::uint8_t* const cell = CellAt(column_, row_);
    for (std::size_t k = 0; k < glyphs; ++k) {
      cell[2 * k] = next[k];
      cell[2 * k + 1] = attr;
    }
    next += glyphs;
    column_ += static_cast<int>(glyphs);
    if (column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }
}
