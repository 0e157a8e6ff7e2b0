// A small terminal model for tests: rebuilds the screen from what the door's renderer sends
// (cursor moves, erase, SGR colours, cursor visibility, line wrap mode, bells, UTF-8 text).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes given to Feed go one at a time through a small state machine that moves the cursor,
// changes the pen or writes a cell. Its state lasts between calls, so an escape sequence or a
// UTF-8 character may be split across two Feeds. Positions count from 1, while the cells lie row
// by row in one vector.
struct VtCell {
  char32_t glyph = U' ';
  int foreground = 37, background = 40;  // SGR numbers, 90-97 for bright foregrounds
  bool blink = false;
  friend bool operator==(const VtCell&, const VtCell&) = default;
};

class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int columns = 80)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

  void Feed(std::string_view bytes) {
    for (char c : bytes) FeedByte(static_cast<unsigned char>(c));
  }

  // Expects x from 1 to columns_ and y from 1 to rows_; with 80 columns, x 3 and y 2 give index
  // 82.
  const VtCell& At(int x, int y) const {
    return cells_[static_cast<std::size_t>((y - 1) * columns_ + x - 1)];
  }
  // Row as UTF-8 text without trailing blanks.
  std::string Row(int y) const {
    std::string text;
    for (int x = 1; x <= columns_; ++x) Utf8(text, At(x, y).glyph);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string Text() const {
    std::string all;
    for (int y = 1; y <= rows_; ++y) all += Row(y) + "\n";
    return all;
  }
  int column = 1, row = 1;
  bool cursorVisible = true;
  bool autowrap = true;
  int bells = 0;
  int outOfRange = 0;  // moves or glyphs that fell outside the terminal

 private:
  static void Utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  void FeedByte(unsigned char b) {
    if (inEscape_) {
      sequence_.push_back(static_cast<char>(b));
      // An escape whose first byte is not '[' ends with that byte, which is dropped without
      // effect.
      if (sequence_.size() == 1 && b != '[') {
        inEscape_ = false;
      } else if (sequence_.size() > 1 && b >= 0x40 && b <= 0x7E) {
        inEscape_ = false;
        // Csi gets the sequence without its '[', such as "2;5H"; the size check above ensures that
        // at least the final byte is there.
        Csi(sequence_.substr(1));
      }
      return;
    }
    if (pending_ > 0) {
      // Each continuation byte adds six bits: C3 A4 starts with 3 and becomes E4h, which is then
      // put as one glyph.
      code_ = (code_ << 6) | (b & 0x3F);
      if (--pending_ == 0) Put(code_);
      return;
    }
    if (b == 0x1B) {
      inEscape_ = true;
      sequence_.clear();
    } else if (b == 7) {
      ++bells;
    } else if (b == '\r') {
      column = 1;
    } else if (b == '\n') {
      // On the last row the cursor stays where it is and nothing scrolls.
      if (row < rows_) ++row;
    } else if (b >= 0xF0) {
      code_ = b & 0x07, pending_ = 3;
    } else if (b >= 0xE0) {
      code_ = b & 0x0F, pending_ = 2;
    } else if (b >= 0xC0) {
      code_ = b & 0x1F, pending_ = 1;
    } else if (b >= 0x20) {
      Put(b);
    }
  }

  std::vector<int> Numbers(std::string_view text) const {
    // Starting with one zero keeps n[0] valid for an empty parameter list; "1;;5" gives 1, 0, 5.
    std::vector<int> numbers{0};
    for (char c : text) {
      if (c == ';')
        numbers.push_back(0);
      else if (c >= '0' && c <= '9')
        numbers.back() = numbers.back() * 10 + (c - '0');
    }
    return numbers;
  }

  void Csi(const std::string& body) {
    const char final = body.back();
    const std::string parameters = body.substr(0, body.size() - 1);
    // Private modes are compared as text first, because Numbers skips the '?' and would read a
    // plain 25.
    if (parameters == "?25") {
      cursorVisible = final == 'h';
      return;
    }
    if (parameters == "?7") {
      autowrap = final == 'h';
      return;
    }
    const std::vector<int> n = Numbers(parameters);
    switch (final) {
      case 'H': {
        const int r = parameters.empty() ? 1 : n[0], c = n.size() > 1 ? n[1] : 1;
        // A move outside is counted, then clamped so that it still names a cell: "30;5H" on 25
        // rows lands on row 25.
        if (r < 1 || c < 1 || r > rows_ || c > columns_) ++outOfRange;
        row = std::min(std::max(r, 1), rows_);
        column = std::min(std::max(c, 1), columns_);
        break;
      }
      case 'J':
        // The erased cells take the pen's colours, and the cursor does not move.
        if (n[0] == 2)
          cells_.assign(cells_.size(), VtCell{U' ', pen_.foreground, pen_.background, false});
        break;
      case 'm':
        // Numbers apply from left to right, so "0;5;33" resets the pen before setting blink and
        // foreground; a bare "m" arrives as 0 and resets too.
        for (int p : n) {
          if (p == 0)
            pen_ = {};
          else if (p == 5)
            pen_.blink = true;
          else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
            pen_.foreground = p;
          else if (p >= 40 && p <= 47)
            pen_.background = p;
        }
        break;
      default:
        break;
    }
  }

  void Put(char32_t c) {
    if (column > columns_) {
      // The wrap was still pending when autowrap went off: the glyph is counted and dropped.
      if (!autowrap) {
        ++outOfRange;
        return;
      }
      column = 1;
      if (row < rows_) ++row;
    }
    VtCell cell = pen_;
    cell.glyph = c;
    cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)] = cell;
    // With autowrap on, column may reach columns_ + 1, and the next glyph carries out the wrap.
    // With it off, the cursor stays in the last column and later glyphs overwrite that cell.
    if (column < columns_ || autowrap) ++column;
  }

  int rows_, columns_;
  std::vector<VtCell> cells_;
  VtCell pen_;
  bool inEscape_ = false;
  std::string sequence_;
  char32_t code_ = 0;
  int pending_ = 0;
};
