// The sysop's status area on rows 24 and 25, drawn straight on the local screen (never sent
// to the caller), and the session clock. Holds the cursor shape read before the first hide.
#include "sysop/status_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>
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
void WriteAt(Pen& pen, int column, int statusRow, std::string_view text) {
  if (column >= 1 && column <= ScreenColumns) pen = {column, StatusWindow.top + statusRow - 1};
  const auto cells = Screen().Cells();
  for (char c : text) {
    if (pen.column > ScreenColumns) break;
    const auto at = static_cast<std::size_t>((pen.row - 1) * ScreenColumns + pen.column - 1) * 2;
    cells[at] = static_cast<std::uint8_t>(c);
    cells[at + 1] = CurrentAttr;
    ++pen.column;
  }
}

// Right-aligned in 3 characters; more digits take more room.
std::string Width3(std::int16_t number) {
  std::string text = std::to_string(number);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

int Centred(int centre, std::size_t length) { return centre - static_cast<int>(length / 2); }

void DrawNormalMode() {
  Pen pen;
  const std::string program =
      StatusLine.Notice.empty() ? SessionInfo.ProgramName.String() : StatusLine.Notice;
  const std::string connection =
      SessionInfo.BaudRate != 0 ? "(" + std::to_string(SessionInfo.BaudRate) + ")" : "(LOCAL)";
  WriteAt(pen, 2, 1, SessionInfo.UserName.String() + " ");
  WriteAt(pen, Centred(40, program.size()), 1, program);
  WriteAt(pen, 66, 1, "Time On  : " + Width3(ElapsedMinutes()));
  WriteAt(pen, 2, 2, "Security Level: " + std::to_string(SessionInfo.SecurityLevel));
  WriteAt(pen, 33, 2, "[HOME] For Help");
  WriteAt(pen, Centred(55, connection.size()), 2, connection);
  WriteAt(pen, 66, 2, "Time Left :" + Width3(MinutesRemaining()));
}

void DrawHelpMode() {
  Pen pen;
  WriteAt(pen, 2, 1, "[F6] Take 5 Minutes");
  WriteAt(pen, 30, 1, "[ALT]+[D] Drop To DOS");
  WriteAt(pen, 65, 1, "[F9] Quit Door");
  WriteAt(pen, 2, 2, "[F7] Give 5 Minutes");
  WriteAt(pen, 30, 2, "[F10] Chat Mode");
}

void ReadCursorShapeOnce() {
  if (StatusLine.SavedCursorShape == 0xFFFF) StatusLine.SavedCursorShape = Screen().CursorShape();
}

}  // namespace

void DrawStatusLine(bool fullRedraw) {
  if (!SessionInfo.StatusLineEnabled) return;
  HideCursor();
  const CursorPosition cursor = Screen().Cursor();
  const std::uint8_t attr = CurrentAttr;
  Screen().SetWindow(StatusWindow);
  CurrentAttr = StatusAttr;
  if (fullRedraw) Screen().ClearWindow(CurrentAttr);
  if (SessionInfo.HelpLineShown)
    DrawHelpMode();
  else
    DrawNormalMode();
  Screen().SetWindow(MainWindow);
  Screen().MoveCursor(cursor);
  CurrentAttr = attr;
  RestoreCursor();
  PublishNodeListing();  // a console's listing shows the same data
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

// Kept within 16 bits rather than wrapped: a caller far below zero must not come out with
// a huge allowance.
std::int16_t MinutesRemaining() {
  const std::int32_t remaining = std::int32_t{SessionInfo.MinutesLeft} - ElapsedMinutes();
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
