// The PC's 80x25 colour text screen as software: 4000 bytes of cells, the window, the
// cursor and the BIOS character output. Both machines draw on it; Linux renders it.
// The rows of a window as wide as the screen are a ring while the door writes, so a scroll
// moves no rows; they are put back in order whenever the cells are looked at.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

class ScreenMemory final : public TextScreen {
 public:
  ScreenMemory();

  std::span<std::uint8_t, ScreenBytes> Cells() override {
    PutRowsInOrder();
    return std::span<std::uint8_t, ScreenBytes>(cells_.data(), ScreenBytes);
  }
  void SetWindow(Window window) override;
  Window CurrentWindow() override { return window_; }
  CursorPosition Cursor() override;
  void MoveCursor(CursorPosition to) override;
  void ClearWindow(std::uint8_t attr) override;
  void ClearToEndOfLine(std::uint8_t attr) override;
  void WriteChar(std::uint8_t c, std::uint8_t attr) override;
  void WriteChars(std::span<const std::uint8_t> bytes, std::uint8_t attr) override;
  void WriteGlyphs(std::span<const std::uint8_t> glyphs, std::uint8_t attr) override;
  std::uint16_t CursorShape() override { return cursorShape_; }
  void SetCursorShape(std::uint16_t shape) override { cursorShape_ = shape; }

  // Absolute position of the cursor on the screen (from 1), for the renderer.
  int AbsoluteColumn() const { return column_; }
  int AbsoluteRow() const { return row_; }
  // Bells sounded so far; the renderer rings the terminal once for each new one.
  std::uint32_t Bells() const { return bells_; }

 private:
  static constexpr std::size_t RowBytes = ScreenColumns * 2;

  // Where a row of the screen (absolute, from 1) lies in the cells: a row of the window is
  // turned round the ring by the scrolls not yet put in order.
  int StoredRow(int row) const {
    if (turned_ == 0 || row < window_.top || row > window_.bottom) return row;
    const int height = window_.bottom - window_.top + 1;
    const int at = row - window_.top + turned_;  // below twice the height
    return window_.top + (at < height ? at : at - height);
  }
  std::uint8_t* RowAt(int row) {
    return cells_.data() + static_cast<std::size_t>(StoredRow(row) - 1) * RowBytes;
  }
  std::uint8_t* CellAt(int column, int row) {
    return RowAt(row) + static_cast<std::size_t>(column - 1) * 2;
  }
  void PutCell(int column, int row, std::uint8_t c, std::uint8_t attr) {
    std::uint8_t* cell = CellAt(column, row);
    cell[0] = c;
    cell[1] = attr;
  }
  void PutRowsInOrder();
  void LineFeed(std::uint8_t attr);
  void ScrollWindow();
  const std::uint8_t* BlankRow(std::uint8_t attr);
  // Glyphs from the cursor to at most the end of its row; one that reaches the window's right
  // edge wraps as a single glyph would.
  void StoreGlyphs(const std::uint8_t* glyphs, std::size_t count, std::uint8_t attr) {
    std::uint8_t* const cell = CellAt(column_, row_);
    for (std::size_t k = 0; k < count; ++k) {
      cell[2 * k] = glyphs[k];
      cell[2 * k + 1] = attr;
    }
    column_ += static_cast<int>(count);
    if (column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }
  void Glyph(std::uint8_t c, std::uint8_t attr) {
    PutCell(column_, row_, c, attr);
    if (++column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }

  std::array<std::uint8_t, ScreenBytes> cells_{};
  int turned_ = 0;  // rows the window's ring is turned by: its top row lies this far down
  std::array<std::uint8_t, RowBytes> blankRow_{};
  int blankAttr_ = -1;  // the attribute blankRow_ holds, if any
  Window window_{};
  int column_ = 1, row_ = 1;  // absolute
  std::uint16_t cursorShape_ = 0x0607;
  std::uint32_t bells_ = 0;
};
