// Writing, reading and comparing golden screens.
#include "tests/support/golden_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/vt/cp437.h"

namespace {

// Turns a copy of the text screen into plain text and compares it with a stored file, or writes
// that file when the update variable is set. GoldenText puts one heading line before the numbered
// text rows and the numbered attribute rows. MatchesGolden compares the whole strings first and
// splits them into lines only to describe a mismatch. MaskText changes the copy itself, so it has
// to run before the comparison. The heading must stay a single line, because the mismatch report
// finds rows by line index.
constexpr std::string_view Heading =
    "# 80x25 screen: 25 rows of text, then 25 rows of attributes (hex attribute*cells)\n";

std::filesystem::path GoldenPath(std::string_view name) {
  return std::filesystem::path(SKARNVIK_SOURCE_DIR) / "tests" / "scenario" / "golden" /
         (std::string(name) + ".txt");
}

std::uint8_t Cell(const ScreenCopy& screen, int column, int row, int part) {
  // Columns and rows count from 1; part 0 is the character, part 1 the attribute. Column 3, row 2,
  // part 1 gives 160 + 4 + 1 = byte 165.
  return screen[static_cast<std::size_t>((row - 1) * ScreenColumns * 2 + (column - 1) * 2 + part)];
}

// Trailing spaces are dropped, so a blank row becomes an empty text; its colours still show in the
// attribute row.
std::string TextRow(const ScreenCopy& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column)
    AppendUtf8(text, Cp437Glyph(Cell(screen, column, row, 0)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string AttributeRow(const ScreenCopy& screen, int row) {
  std::string runs;
  // The loop has no step of its own: the inner loop moves column on, at least once, since the
  // first cell equals attr. The lengths of a row add up to 80.
  for (int column = 1; column <= ScreenColumns;) {
    const std::uint8_t attr = Cell(screen, column, row, 1);
    int length = 0;
    while (column <= ScreenColumns && Cell(screen, column, row, 1) == attr) ++column, ++length;
    // The longest run, such as " FF*80", takes six characters and the terminator.
    char run[16];
    std::snprintf(run, sizeof run, "%s%02X*%d", runs.empty() ? "" : " ", attr, length);
    runs += run;
  }
  return runs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Updating() {
  const char* value = std::getenv("SKARNVIK_UPDATE_GOLDEN");
  // Only the exact value "1" switches to writing; unset or any other value compares.
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

ScreenCopy CopyOfScreen(TextScreen& screen) {
  ScreenCopy copy;
  const auto cells = screen.Cells();
  std::copy(cells.begin(), cells.end(), copy.begin());
  return copy;
}

// Searches each row by itself, so a text that runs over the end of a row is not found.
void MaskText(ScreenCopy& screen, std::string_view text, std::string_view placeholder) {
  constexpr std::size_t RowBytes = ScreenColumns * 2;
  for (std::size_t row = 0; row < ScreenRows; ++row) {
    const auto begin = screen.begin() + static_cast<std::ptrdiff_t>(row * RowBytes);
    std::string chars;
    // Characters without their attributes, so that a position in chars is a cell index and twice
    // that is a byte offset.
    for (std::size_t i = 0; i < RowBytes; i += 2) chars.push_back(static_cast<char>(begin[i]));
    const std::size_t at = chars.find(text);
    // find would report an empty text at position 0, hence the extra test.
    if (at == std::string::npos || text.empty()) continue;
    std::vector<std::uint8_t> cells(begin, begin + RowBytes);
    std::vector<std::uint8_t> masked(cells.begin(), cells.begin() + at * 2);
    for (char c : placeholder)
      masked.insert(masked.end(), {static_cast<std::uint8_t>(c), cells[at * 2 + 1]});
    // The tail follows the placeholder directly. Masking 5 characters with 3 moves it two cells
    // left, and two blanks with the last cell's attribute fill the row.
    masked.insert(masked.end(), cells.begin() + (at + text.size()) * 2, cells.end());
    while (masked.size() < RowBytes) masked.insert(masked.end(), {' ', cells[RowBytes - 1]});
    // A placeholder longer than the text makes masked longer than a row; copying just RowBytes
    // cuts the excess off at the right.
    std::copy_n(masked.begin(), RowBytes, begin);
  }
}

std::string GoldenText(const ScreenCopy& screen) {
  std::string text(Heading);
  char label[8];
  for (int row = 1; row <= ScreenRows; ++row) {
    // The label is three characters wide for every row; MatchesGolden relies on that when it
    // strips it with substr(3).
    std::snprintf(label, sizeof label, "%2d|", row);
    text += label + TextRow(screen, row) + "\n";
  }
  for (int row = 1; row <= ScreenRows; ++row) {
    std::snprintf(label, sizeof label, "%2d|", row);
    text += label + AttributeRow(screen, row) + "\n";
  }
  return text;
}

::testing::AssertionResult MatchesGolden(const ScreenCopy& screen, std::string_view name) {
  const std::filesystem::path path = GoldenPath(name);
  const std::string shown = GoldenText(screen);
  if (Updating()) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary) << shown;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure()
           << "no golden screen " << path << "; this screen would be:\n"
           << shown << "(run with SKARNVIK_UPDATE_GOLDEN=1 to write it)";
  const std::string expected{std::istreambuf_iterator<char>(in), {}};
  if (expected == shown) return ::testing::AssertionSuccess();

  const std::vector<std::string> want = Lines(expected), got = Lines(shown);
  std::ostringstream diff;
  diff << "the screen differs from " << path << ":\n";
  // Starts past the heading and runs to the longer of the two, so a line that one side lacks is
  // shown as empty.
  for (std::size_t i = 1; i < std::max(want.size(), got.size()); ++i) {
    const std::string a = i < want.size() ? want[i] : "", b = i < got.size() ? got[i] : "";
    if (a == b) continue;
    const char* part = i <= static_cast<std::size_t>(ScreenRows) ? "text" : "attributes";
    // When the expected line is missing or too short to hold a label, the row number comes from
    // the shown one.
    const std::string& labelled = a.size() >= 3 ? a : b;
    diff << "  " << part << " row " << labelled.substr(0, std::min<std::size_t>(labelled.size(), 2))
         << "\n    expected " << (a.size() >= 3 ? a.substr(3) : a) << "\n    shown    "
         << (b.size() >= 3 ? b.substr(3) : b) << "\n";
  }
  diff << "(if the change is intended, run with SKARNVIK_UPDATE_GOLDEN=1 and review the diff)";
  return ::testing::AssertionFailure() << diff.str();
}
