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
  // Rows of a window as wide as the screen lie end to end: one move takes them all.
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  const auto offset = [this](int row) {
    return static_cast<std::ptrdiff_t>((row - 1) * ScreenColumns + window_.left - 1) * 2;
  };
  if (width == ScreenColumns * 2) {
    std::copy_n(cells_.begin() + offset(window_.top + 1),
                static_cast<std::size_t>(window_.bottom - window_.top) * width,
                cells_.begin() + offset(window_.top));
  } else {
    for (int row = window_.top; row < window_.bottom; ++row)
      std::copy_n(cells_.begin() + offset(row + 1), width, cells_.begin() + offset(row));
  }
  // Filled through a local pointer: stores through the cells cannot change the window, and
  // the compiler may fill the row in wide stores.
  std::uint8_t* bottom = cells_.data() + offset(window_.bottom);
  for (std::size_t i = 0; i < width; i += 2) {
    bottom[i] = ' ';
    bottom[i + 1] = attr;
  }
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

void ScreenMemory::WriteChars(std::span<const std::uint8_t> bytes, std::uint8_t attr) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t c = bytes[i];
    if (c == 7 || c == 8 || c == 10 || c == 13) {
      WriteChar(c, attr);
      ++i;
      continue;
    }
    // Plain glyphs up to the end of the row go in one stretch; the one that reaches the
    // window's right edge wraps as a single glyph would.
    if (column_ > window_.right) {  // never left there, but a stretch must not run past the row
      Glyph(c, attr);
      ++i;
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(window_.right - column_ + 1);
    std::size_t end = i;
    while (end < bytes.size() && end - i < room && bytes[end] != 7 && bytes[end] != 8 &&
           bytes[end] != 10 && bytes[end] != 13)
      ++end;
    std::uint8_t* cell =
        cells_.data() + static_cast<std::size_t>((row_ - 1) * ScreenColumns + (column_ - 1)) * 2;
    for (std::size_t k = i; k < end; ++k) {
      *cell++ = bytes[k];
      *cell++ = attr;
    }
    column_ += static_cast<int>(end - i);
    i = end;
    if (column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }
}
