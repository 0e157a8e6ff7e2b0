// Rectangles of the local screen's cells copied to and from a buffer. No state.
#include "sysop/screen_rect.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "platform/machine.h"
#include "sysop/status_line.h"

namespace {

constexpr std::size_t RowBytes = ScreenColumns * 2;

struct Rect {
  std::size_t start;  // offset of the first cell in screen memory
  std::size_t width;  // bytes of one row of the rectangle
  int rows;
};

// A rectangle outside the screen, or a buffer too small for it, is a fault in the door.
Rect Measure(int firstColumn, int firstRow, int lastColumn, int lastRow, std::size_t buffer) {
  if (firstColumn < 1 || firstRow < 1 || lastColumn > ScreenColumns || lastRow > ScreenRows ||
      firstColumn > lastColumn || firstRow > lastRow)
    throw std::logic_error("screen rectangle outside the screen");
  const Rect rect{static_cast<std::size_t>(firstRow - 1) * RowBytes +
                      static_cast<std::size_t>(firstColumn - 1) * 2,
                  static_cast<std::size_t>(lastColumn - firstColumn + 1) * 2,
                  lastRow - firstRow + 1};
  if (buffer < rect.width * static_cast<std::size_t>(rect.rows))
    throw std::logic_error("screen rectangle larger than its buffer");
  return rect;
}

}  // namespace

void SaveScreenRect(int firstColumn, int firstRow, int lastColumn, int lastRow,
                    std::span<std::uint8_t> buffer) {
  const Rect rect = Measure(firstColumn, firstRow, lastColumn, lastRow, buffer.size());
  const auto cells = Screen().Cells();
  for (int row = 0; row < rect.rows; ++row) {
    const auto from = cells.begin() + static_cast<std::ptrdiff_t>(rect.start + row * RowBytes);
    std::copy_n(from, rect.width, buffer.begin() + static_cast<std::ptrdiff_t>(row * rect.width));
  }
}

void RestoreScreenRect(int firstColumn, int firstRow, int lastColumn, int lastRow,
                       std::span<const std::uint8_t> buffer) {
  const Rect rect = Measure(firstColumn, firstRow, lastColumn, lastRow, buffer.size());
  if (lastRow >= ScreenRows - 1) StatusRowsOverwritten();
  const auto cells = Screen().Cells();
  for (int row = 0; row < rect.rows; ++row) {
    const auto from = buffer.begin() + static_cast<std::ptrdiff_t>(row * rect.width);
    std::copy_n(from, rect.width,
                cells.begin() + static_cast<std::ptrdiff_t>(rect.start + row * RowBytes));
  }
}
