// The PC's 80x25 colour text screen as software: 4000 bytes of cells, the window, the
// cursor and the BIOS character output. Both machines draw on it; Linux renders it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

class ScreenMemory final : public TextScreen {
 public:
  ScreenMemory();

  std::span<std::uint8_t, ScreenBytes> Cells() override { return cells_; }
  void SetWindow(Window window) override;
  Window CurrentWindow() override { return window_; }
  CursorPosition Cursor() override;
  void MoveCursor(CursorPosition to) override;
  void ClearWindow(std::uint8_t attr) override;
  void ClearToEndOfLine(std::uint8_t attr) override;
  void WriteChar(std::uint8_t c, std::uint8_t attr) override;
  void WriteChars(std::span<const std::uint8_t> bytes, std::uint8_t attr) override;
  std::uint16_t CursorShape() override { return cursorShape_; }
  void SetCursorShape(std::uint16_t shape) override { cursorShape_ = shape; }

  // Absolute position of the cursor on the screen (from 1), for the renderer.
  int AbsoluteColumn() const { return column_; }
  int AbsoluteRow() const { return row_; }
  // Bells sounded so far; the renderer rings the terminal once for each new one.
  std::uint32_t Bells() const { return bells_; }

 private:
  void PutCell(int column, int row, std::uint8_t c, std::uint8_t attr) {
    const std::size_t at = static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
    cells_[at] = c;
    cells_[at + 1] = attr;
  }
  void LineFeed(std::uint8_t attr);
  void Glyph(std::uint8_t c, std::uint8_t attr) {
    PutCell(column_, row_, c, attr);
    if (++column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }

  std::array<std::uint8_t, ScreenBytes> cells_{};
  Window window_{};
  int column_ = 1, row_ = 1;  // absolute
  std::uint16_t cursorShape_ = 0x0607;
  std::uint32_t bells_ = 0;
};
