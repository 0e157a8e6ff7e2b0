// A real terminal emulator (libvterm) rebuilding a screen from a byte stream, with its
// cells read back as the PC would see them: a glyph and a colour attribute.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

// libvterm interprets the bytes passed to Feed, and At turns one of its cells into a glyph and a
// PC attribute byte. Row and Text build on At to give UTF-8 lines. VtermScreen owns the VTerm
// handle and frees it in the destructor, so copying is disabled.
struct ScreenCell {
  char32_t glyph = U' ';
  std::uint8_t attr = 0x07;  // PC attribute: foreground, background, blink
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    // The screen belongs to vt_ and goes with it, so it needs no free of its own.
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  ScreenCell At(int column, int row) const {
    VTermScreenCell cell{};
    // libvterm counts rows and columns from 0, this class from 1.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    ScreenCell out;
    // An unwritten cell holds 0 and reads as a blank; combining characters after the first code
    // point are left out.
    out.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    int foreground = Index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
    const int background = Index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
    // Bold red is index 1, raised to 9, which PcColour turns into 12: attribute 0Ch on black.
    if (cell.attrs.bold && foreground < 8) foreground += 8;  // ESC [1 is the bright half
    out.attr = static_cast<std::uint8_t>(PcColour(foreground) | (PcColour(background & 7) << 4) |
                                         (cell.attrs.blink ? 0x80 : 0));
    return out;
  }

  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
      const char32_t c = At(column, row).glyph;
      if (c < 0x80) {
        text.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string Text(int lastRow) const {
    std::string all;
    for (int row = 1; row <= lastRow; ++row) all += Row(row) + "\n";
    return all;
  }
  int Rows() const { return rows_; }

 private:
  static int Index(const VTermColor& colour, bool isDefault, int fallback) {
    // A default or direct RGB colour has no palette index, so the caller's fallback stands in.
    if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
    return colour.indexed.idx;
  }
  // ANSI numbers red, green, blue from bit 0; the PC blue, green, red.
  static int PcColour(int ansi) {
    // Bits 0 and 2 change places while bit 1 and the bright bit stay: ANSI 3 becomes PC 6.
    const int low = ansi & 7;
    return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2) | (ansi & 8);
  }
  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};
