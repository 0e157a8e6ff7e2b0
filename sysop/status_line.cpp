// The sysop's status area on rows 24 and 25, drawn straight on the local screen (never sent
// to the caller), and the session clock. Holds the cursor shape read before the first hide.
#include "sysop/status_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "base/current_attr.h"
#include "base/day_seconds.h"
#include "base/session.h"
#include "platform/machine.h"
#include "sysop/node_listing.h"

namespace {

constexpr std::uint8_t StatusAttr = 0x70;  // black on light grey
constexpr Window MainWindow{1, 1, 80, 23};
constexpr Window StatusWindow{1, 24, 80, 25};

// Where the next text goes on: a text whose column lies outside the row follows the one
// before it, as an ignored cursor move would leave it.
struct Pen {
  int column = 1, row = 24;  // absolute
};

// Written cell by cell over what stands there and cut at column 80. Character output would
// wrap a text that reaches column 80 and, on row 25, scroll the status area away.
void WriteAt(std::span<std::uint8_t> cells, Pen& pen, int column, int statusRow,
             std::string_view text) {
  if (column >= 1 && column <= ScreenColumns) pen = {column, StatusWindow.top + statusRow - 1};
  const auto room = static_cast<std::size_t>(std::max(0, ScreenColumns + 1 - pen.column));
  const std::size_t count = std::min(text.size(), room);
  std::uint8_t* at =
      cells.data() + static_cast<std::size_t>((pen.row - 1) * ScreenColumns + pen.column - 1) * 2;
  const std::uint8_t attr = CurrentAttr;
  for (std::size_t i = 0; i < count; ++i) {
    at[2 * i] = static_cast<std::uint8_t>(text[i]);
    at[2 * i + 1] = attr;
  }
  pen.column += static_cast<int>(count);
}

// A number in decimal, right-aligned in at least the given width; in the buffer given.
std::string_view Decimal(std::array<char, 16>& buffer, std::int32_t number, std::size_t width) {
  char digits[12];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  const std::size_t pad = length < width ? width - length : 0;
  std::fill_n(buffer.begin(), pad, ' ');
  std::copy(digits, end, buffer.begin() + static_cast<std::ptrdiff_t>(pad));
  return {buffer.data(), pad + length};
}

int Centred(int centre, std::size_t length) { return centre - static_cast<int>(length / 2); }

// The texts of both modes as they stand now; the normal mode's read the clock.
StatusTexts CurrentTexts() {
  StatusTexts texts;
  texts.help = SessionInfo.HelpLineShown != 0;
  if (texts.help) return texts;
  texts.user = SessionInfo.UserName;
  texts.program = StatusLine.Notice.empty() ? SessionInfo.ProgramName.String() : StatusLine.Notice;
  // One reading of the clock for both: the two figures of one draw always agree.
  texts.elapsed = ElapsedMinutes();
  texts.level = SessionInfo.SecurityLevel;
  texts.baud = SessionInfo.BaudRate;
  texts.remaining = MinutesRemainingAfter(texts.elapsed);
  return texts;
}

// Drawn at the start of every wait for a key: its texts go straight into the cells, without
// building strings on the heap.
void DrawNormalMode(const StatusTexts& texts) {
  const auto cells = Screen().Cells();
  Pen pen;
  const std::string_view program = texts.program;
  std::array<char, 16> number;
  WriteAt(cells, pen, 2, 1, texts.user.View());
  WriteAt(cells, pen, 0, 1, " ");
  WriteAt(cells, pen, Centred(40, program.size()), 1, program);
  WriteAt(cells, pen, 66, 1, "Time On  : ");
  WriteAt(cells, pen, 0, 1, Decimal(number, texts.elapsed, 3));
  WriteAt(cells, pen, 2, 2, "Security Level: ");
  WriteAt(cells, pen, 0, 2, Decimal(number, texts.level, 0));
  WriteAt(cells, pen, 33, 2, "[HOME] For Help");
  if (texts.baud != 0) {
    const std::string_view speed = Decimal(number, texts.baud, 0);
    WriteAt(cells, pen, Centred(55, speed.size() + 2), 2, "(");
    WriteAt(cells, pen, 0, 2, speed);
    WriteAt(cells, pen, 0, 2, ")");
  } else {
    WriteAt(cells, pen, Centred(55, 7), 2, "(LOCAL)");
  }
  WriteAt(cells, pen, 66, 2, "Time Left :");
  WriteAt(cells, pen, 0, 2, Decimal(number, texts.remaining, 3));
}

void DrawHelpMode() {
  const auto cells = Screen().Cells();
  Pen pen;
  WriteAt(cells, pen, 2, 1, "[F6] Take 5 Minutes");
  WriteAt(cells, pen, 30, 1, "[ALT]+[D] Drop To DOS");
  WriteAt(cells, pen, 65, 1, "[F9] Quit Door");
  WriteAt(cells, pen, 2, 2, "[F7] Give 5 Minutes");
  WriteAt(cells, pen, 30, 2, "[F10] Chat Mode");
}

void ReadCursorShapeOnce() {
  if (StatusLine.SavedCursorShape == 0xFFFF) StatusLine.SavedCursorShape = Screen().CursorShape();
}

// A draw over rows that show the same texts, in the main window, with the cursor shape the
// draw gives back, would change nothing on the screen.
bool DrawChangesNothing(const StatusTexts& texts) {
  return StatusLine.RowsStanding && texts == StatusLine.Shown &&
         Screen().CurrentWindow() == MainWindow && StatusLine.SavedCursorShape != 0xFFFF &&
         Screen().CursorShape() == StatusLine.SavedCursorShape;
}

}  // namespace

void StatusRowsOverwritten() { StatusLine.RowsStanding = false; }

void DrawStatusLine(bool fullRedraw) {
  if (!SessionInfo.StatusLineEnabled) return;
  const StatusTexts texts = CurrentTexts();
  // A console's listing shows the same data.
  const auto publish = [&texts] {
    if (texts.help)
      PublishNodeListing();
    else
      PublishNodeListing(texts.remaining);
  };
  if (!fullRedraw && DrawChangesNothing(texts)) {
    publish();
    return;
  }
  HideCursor();
  const CursorPosition cursor = Screen().Cursor();
  const std::uint8_t attr = CurrentAttr;
  Screen().SetWindow(StatusWindow);
  CurrentAttr = StatusAttr;
  if (fullRedraw) Screen().ClearWindow(CurrentAttr);
  if (texts.help)
    DrawHelpMode();
  else
    DrawNormalMode(texts);
  Screen().SetWindow(MainWindow);
  Screen().MoveCursor(cursor);
  CurrentAttr = attr;
  RestoreCursor();
  StatusLine.Shown = texts;
  StatusLine.RowsStanding = true;
  publish();
}

void ShowStatusNotice(std::string_view notice) {
  StatusLine.Notice = notice;
  DrawStatusLine(true);
}

std::int16_t ElapsedMinutes() {
  const TimeOfDay now = SystemClock().Now();
  const TimeHms& start = SessionInfo.SessionStart;
  const std::int32_t nowSeconds = SecondsOfDay(now.hour, now.minute, now.second);
  const std::int32_t startSeconds = SecondsOfDay(start.hours, start.minutes, start.seconds);
  return static_cast<std::int16_t>(SecondsSince(startSeconds, nowSeconds) / 60);
}

std::int16_t MinutesRemaining() { return MinutesRemainingAfter(ElapsedMinutes()); }

// Kept within 16 bits rather than wrapped: a caller far below zero must not come out with
// a huge allowance.
std::int16_t MinutesRemainingAfter(std::int16_t elapsed) {
  const std::int32_t remaining = std::int32_t{SessionInfo.MinutesLeft} - elapsed;
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(remaining, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max()));
}

void HideCursor() {
  ReadCursorShapeOnce();
  Screen().SetCursorShape(CursorHidden);
}

void RestoreCursor() {
  ReadCursorShapeOnce();
  Screen().SetCursorShape(StatusLine.SavedCursorShape);
}
