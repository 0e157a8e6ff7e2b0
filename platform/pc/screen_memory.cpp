// Text-mode screen memory with the window and character output of the PC BIOS.
#include "platform/pc/screen_memory.h"

#include <algorithm>

ScreenMemory::ScreenMemory() {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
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

void ScreenMemory::PutCell(int column, int row, std::uint8_t c, std::uint8_t attr) {
  const std::size_t at = static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
  cells_[at] = c;
  cells_[at + 1] = attr;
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
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  for (int row = window_.top; row < window_.bottom; ++row) {
    const std::size_t to =
        static_cast<std::size_t>((row - 1) * ScreenColumns + window_.left - 1) * 2;
    const std::size_t from = to + ScreenColumns * 2;
    std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(from), width,
                cells_.begin() + static_cast<std::ptrdiff_t>(to));
  }
  for (int column = window_.left; column <= window_.right; ++column)
    PutCell(column, window_.bottom, ' ', attr);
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
      PutCell(column_, row_, c, attr);
      if (++column_ > window_.right) {
        column_ = window_.left;
        LineFeed(attr);
      }
  }
}
