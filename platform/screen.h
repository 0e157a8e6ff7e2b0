// The local 80x25 text screen: 4000 bytes of cells (character, attribute; row after row),
// a window, a cursor relative to it, and the character output of the PC's text mode.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

struct Window {
  int left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;  // absolute, from 1
  friend bool operator==(const Window&, const Window&) = default;
};

struct CursorPosition {
  int column = 1, row = 1;  // relative to the window, from 1
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

inline constexpr std::uint16_t CursorHidden = 0x2000;  // start line bit 5: invisible

struct TextScreen {
  virtual ~TextScreen() = default;
  // Valid until the next character output: a scroll may move the cells.
  virtual std::span<std::uint8_t, ScreenBytes> Cells() = 0;
  virtual void SetWindow(Window window) = 0;  // also puts the cursor at 1,1 of it
  virtual Window CurrentWindow() = 0;
  virtual CursorPosition Cursor() = 0;
  virtual void MoveCursor(CursorPosition to) = 0;   // ignored outside the window
  virtual void ClearWindow(std::uint8_t attr) = 0;  // blanks in attr, cursor to 1,1
  virtual void ClearToEndOfLine(std::uint8_t attr) = 0;
  virtual void WriteChar(std::uint8_t c, std::uint8_t attr) = 0;  // BEL, BS, CR, LF, glyphs
  // Each byte as WriteChar would take it, in one call.
  virtual void WriteChars(std::span<const std::uint8_t> bytes, std::uint8_t attr) {
    for (const std::uint8_t c : bytes) WriteChar(c, attr);
  }
  // Bytes that are all glyphs (none is BEL, BS, CR or LF), as WriteChars would take them.
  virtual void WriteGlyphs(std::span<const std::uint8_t> glyphs, std::uint8_t attr) {
    WriteChars(glyphs, attr);
  }
  virtual std::uint16_t CursorShape() = 0;  // start line high byte, end line low
  virtual void SetCursorShape(std::uint16_t shape) = 0;
};
