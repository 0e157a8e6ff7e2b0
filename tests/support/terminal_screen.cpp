// The libvterm screen behind TerminalScreen, and the comparison of two screens.
#include "tests/support/terminal_screen.h"

#include <vterm.h>

#include <sstream>

#include "platform/linux/vt/cp437.h"

namespace {

// Feeds a program's bytes to libvterm and turns the cells it holds into PC glyphs and attributes.
// At does that conversion, and the row texts, DrawnOutside and ScreenDifferences are all built on
// it. Cursor visibility, bells and replies come the other way: libvterm calls back during a feed,
// and the handlers store them in the TerminalScreen passed as the user pointer.
int ColourIndex(const VTermColor& colour, bool isDefault, int fallback) {
  // RGB colours have no index, so they take the fallback just as the default colours do.
  if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour)) return fallback;
  return colour.indexed.idx;
}

// ANSI numbers red, green, blue from bit 0; the PC blue, green, red.
int PcColour(int ansi) {
  const int low = ansi & 7;
  // Swaps bits 0 and 2 and keeps green and the bright bit: ANSI 1 (red) becomes 4, 6 (cyan)
  // becomes 3, 9 becomes 12.
  return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2) | (ansi & 8);
}

}  // namespace

// libvterm takes plain C function pointers, hence static functions; being a friend lets them reach
// the private fields.
struct TerminalScreenEvents {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<TerminalScreen*>(user)->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<TerminalScreen*>(user)->bells_;
    return 1;
  }
  static void Output(const char* bytes, std::size_t length, void* user) {
    static_cast<TerminalScreen*>(user)->replies_.append(bytes, length);
  }
};

namespace {
VTermScreenCallbacks Callbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = TerminalScreenEvents::SetTermProp;
  callbacks.bell = TerminalScreenEvents::Bell;
  return callbacks;
}
// libvterm keeps the pointer, not a copy, so the table must outlive every screen. One serves all,
// as the user pointer tells them apart.
const VTermScreenCallbacks ScreenEvents = Callbacks();
}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, TerminalScreenEvents::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &ScreenEvents, this);
  // The screen must be reset before use. Done after the callbacks are set, so the properties the
  // reset announces reach this object.
  vterm_screen_reset(screen_, 1);
}

// This frees the screen layer too, so screen_ needs no release of its own.
TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

ScreenCell TerminalScreen::At(int column, int row) const {
  VTermScreenCell cell{};
  // libvterm counts from 0 and takes the row first.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell out;
  // An empty cell has no character and reads as a space; combining marks after the first code
  // point are ignored.
  out.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  int foreground = ColourIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
  const int background = ColourIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
  // Colours 8 and up are bright already and must not be raised again.
  if (cell.attrs.bold && foreground < 8) foreground += 8;  // ESC [1 is the bright half
  // ESC "[1;33;44m" gives foreground 3, raised to 11, which maps to 14, and background 4, which
  // maps to 1: attribute 0x1E. The background keeps 3 bits because bit 7 is the blink.
  out.attr = static_cast<std::uint8_t>(PcColour(foreground) | (PcColour(background & 7) << 4) |
                                       (cell.attrs.blink ? 0x80 : 0));
  return out;
}

std::string TerminalScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) AppendUtf8(text, At(column, row).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TerminalScreen::Text() const { return Text(rows_); }

std::string TerminalScreen::Text(int lastRow) const {
  std::string all;
  for (int row = 1; row <= lastRow; ++row) all += Row(row) + "\n";
  return all;
}

int TerminalScreen::CursorColumn() const {
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  return at.col + 1;
}

int TerminalScreen::CursorRow() const {
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  return at.row + 1;
}

std::string TerminalScreen::TakeReplies() {
  std::string replies;
  replies.swap(replies_);
  return replies;
}

bool TerminalScreen::Autowrap() const {
  // An older answer could be mistaken for this one. Replies still wanted must be taken before this
  // call, which drops them.
  replies_.clear();
  constexpr std::string_view Query = "\x1b[?7$p";  // DECRQM: 1 set, 2 reset
  vterm_input_write(vt_, Query.data(), Query.size());
  // The answer comes through Output while the query is being written, so it is already here.
  return replies_.find("?7;1$y") != std::string::npos;
}

int TerminalScreen::DrawnOutside(int rows, int columns) const {
  // A blank in any attribute but 0x07 counts as drawn, so a coloured background left outside is
  // found too.
  int drawn = 0;
  for (int row = 1; row <= rows_; ++row)
    for (int column = 1; column <= columns_; ++column)
      if ((row > rows || column > columns) && At(column, row) != ScreenCell{}) ++drawn;
  return drawn;
}

std::string ScreenDifferences(const TerminalScreen& expected, const TerminalScreen& shown,
                              int lastRow, bool attributes) {
  std::ostringstream out;
  int listed = 0;
  for (int row = 1; row <= lastRow; ++row)
    for (int column = 1; column <= expected.Columns(); ++column) {
      const ScreenCell want = expected.At(column, row), got = shown.At(column, row);
      const bool same = want.glyph == got.glyph && (!attributes || want.attr == got.attr);
      // The count goes up only for cells that differ, and the text stops growing after the fifth.
      if (!same && listed++ < 5)
        out << "(" << column << "," << row << ") expected U+" << std::hex
            << static_cast<std::uint32_t>(want.glyph) << " attr " << int{want.attr} << ", shown U+"
            << static_cast<std::uint32_t>(got.glyph) << " attr " << int{got.attr} << std::dec
            << "\n";
    }
  return out.str();
}
