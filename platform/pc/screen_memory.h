// The PC's 80x25 colour text screen as software: 4000 bytes of cells, the window, the
// cursor and the BIOS character output. Both machines draw on it; Linux renders it.
// The cells lie in a longer buffer, so a scroll can move where the screen starts.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

class ScreenMemory final : public TextScreen {
 public:
  ScreenMemory();

  std::span<std::uint8_t, ScreenBytes> Cells() override {
    return std::span<std::uint8_t, ScreenBytes>(Base(), ScreenBytes);
  }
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
  static constexpr std::size_t RowBytes = ScreenColumns * 2;
  // Rows the screen can move down the buffer before it is moved back to the front.
  static constexpr std::size_t SpareRows = 96;

  std::uint8_t* Base() { return buffer_.data() + base_; }
  std::uint8_t* CellAt(int column, int row) {
    return Base() + static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1)) * 2;
  }
  void PutCell(int column, int row, std::uint8_t c, std::uint8_t attr) {
    std::uint8_t* cell = CellAt(column, row);
    cell[0] = c;
    cell[1] = attr;
  }
  void LineFeed(std::uint8_t attr);
  void ScrollWindow();
  bool ScrollByMovingBase();
  void Glyph(std::uint8_t c, std::uint8_t attr) {
    PutCell(column_, row_, c, attr);
    if (++column_ > window_.right) {
      column_ = window_.left;
      LineFeed(attr);
    }
  }

  std::array<std::uint8_t, ScreenBytes + SpareRows * RowBytes> buffer_{};
  std::size_t base_ = 0;  // where row 1 starts in the buffer
  Window window_{};
  int column_ = 1, row_ = 1;  // absolute
  std::uint16_t cursorShape_ = 0x0607;
  std::uint32_t bells_ = 0;
};
