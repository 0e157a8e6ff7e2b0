// Text-mode screen memory with the window and character output of the PC BIOS.
#include "platform/pc/screen_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_scan.h"

ScreenMemory::ScreenMemory() {
  for (std::size_t i = 0; i < ScreenBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
  }
}

void ScreenMemory::SetWindow(Window window) {
  PutRowsInOrder();  // the ring is the old window's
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
  turned_ = 0;  // every row of the window becomes the same: their order no longer matters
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
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  std::memcpy(CellAt(window_.left, window_.bottom), BlankRow(attr), width);
}

// A whole row of blanks in the attribute, kept for the next scroll in the same colour: one
// copy fills the row (a fill cell by cell made the compiler go through the stack).
const std::uint8_t* ScreenMemory::BlankRow(std::uint8_t attr) {
  if (blankAttr_ != attr) {
    for (std::size_t i = 0; i < RowBytes; i += 2) {
      blankRow_[i] = ' ';
      blankRow_[i + 1] = attr;
    }
    blankAttr_ = attr;
  }
  return blankRow_.data();
}

void ScreenMemory::ScrollWindow() {
  const std::size_t width = static_cast<std::size_t>(window_.right - window_.left + 1) * 2;
  if (width == RowBytes) {  // rows as wide as the screen: the ring turns by one
    if (++turned_ == window_.bottom - window_.top + 1) turned_ = 0;
    return;
  }
  for (int row = window_.top; row < window_.bottom; ++row)
    std::memmove(CellAt(window_.left, row), CellAt(window_.left, row + 1), width);
}

void ScreenMemory::PutRowsInOrder() {
  if (turned_ == 0) return;
  // Whole rows at a time: the rows turned past the top go aside, the rest move up in one go.
  // A rotate over the bytes took about ten thousand instructions, and every wait pays this.
  std::uint8_t* const top = cells_.data() + static_cast<std::size_t>(window_.top - 1) * RowBytes;
  const std::size_t turned = static_cast<std::size_t>(turned_) * RowBytes;
  const std::size_t window = static_cast<std::size_t>(window_.bottom - window_.top + 1) * RowBytes;
  std::array<std::uint8_t, ScreenBytes> aside;
  std::memcpy(aside.data(), top, turned);
  std::memmove(top, top + turned, window - turned);
  std::memcpy(top + window - turned, aside.data(), turned);
  turned_ = 0;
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
    const std::size_t room = static_cast<std::size_t>(window_.right - column_ + 1);
    const std::size_t glyphs =
        QuietRun(next, next + std::min(room, static_cast<std::size_t>(end - next)), BiosActs,
                 MayHoldBiosAct);
    StoreGlyphs(next, glyphs, attr);
    next += glyphs;
  }
}

void ScreenMemory::WriteGlyphs(std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
  const std::uint8_t* next = glyphs.data();
  const std::uint8_t* const end = next + glyphs.size();
  while (next < end) {
    if (column_ > window_.right) {  // the cursor is never left past the row
      WriteChar(*next++, attr);
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(window_.right - column_ + 1);
    const std::size_t count = std::min(room, static_cast<std::size_t>(end - next));
    StoreGlyphs(next, count, attr);
    next += count;
  }
}
