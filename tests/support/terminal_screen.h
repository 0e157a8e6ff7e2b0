// A real terminal emulator (libvterm) rebuilding a screen from the bytes a program sends, read
// back as the PC would see it: each cell a glyph and a colour attribute, plus the cursor, its
// visibility, line wrap and the bells rung. Holds the emulator; one per screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct ScreenCell {
  char32_t glyph = U' ';
  std::uint8_t attr = 0x07;  // PC attribute: foreground, background, blink
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class TerminalScreen {
 public:
  explicit TerminalScreen(int rows = 25, int columns = 80);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void Feed(std::string_view bytes);
  // What the emulator answered to queries in what it was fed (cursor reports), since the
  // last call.
  std::string TakeReplies();

  // Rows and columns count from 1.
  ScreenCell At(int column, int row) const;
  std::string Row(int row) const;  // UTF-8, trailing blanks cut
  std::string Text() const;        // every row, each ended by a newline
  std::string Text(int lastRow) const;
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool Autowrap() const;  // asked of the emulator, as a program would ask a terminal
  int Bells() const { return bells_; }
  // Cells outside the top left rows x columns that show anything but a plain blank.
  int DrawnOutside(int rows, int columns) const;

 private:
  friend struct TerminalScreenEvents;
  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  int bells_ = 0;
  mutable std::string replies_;  // what the emulator answers to queries
};

// Up to five cells where two screens differ on rows 1 to lastRow (attributes too if asked),
// as readable lines; empty when they agree.
std::string ScreenDifferences(const TerminalScreen& expected, const TerminalScreen& shown,
                              int lastRow, bool attributes);
