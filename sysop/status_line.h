// The sysop's two-line status area on rows 24 and 25 and the session clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings.h"

// What the status area's texts are made of.
struct StatusTexts {
  bool help = false;  // the key summary: none of the rest
  Str255 user;
  std::string program;
  std::int16_t elapsed = 0, level = 0, remaining = 0;
  std::int32_t baud = 0;
  friend bool operator==(const StatusTexts&, const StatusTexts&) = default;
};

struct StatusLineState {
  std::uint16_t SavedCursorShape = 0xFFFF;  // not read yet
  std::string Notice;  // shown in the program name's place while the door waits on something
  // The status rows show Shown as the last draw left them: only a draw has written them since.
  // Every wait for a key draws the area; one that would write the same texts over themselves
  // is left out.
  bool RowsStanding = false;
  StatusTexts Shown;
};

inline StatusLineState StatusLine;

void DrawStatusLine(bool fullRedraw);
// The status rows were written by something other than the status line (a screen image put
// back): the next draw writes them again, whatever it finds.
void StatusRowsOverwritten();
// Shows a notice on the status area (the program name comes back with an empty one).
void ShowStatusNotice(std::string_view notice);
std::int16_t ElapsedMinutes();
std::int16_t MinutesRemaining();
// What is left when the given minutes have gone by.
std::int16_t MinutesRemainingAfter(std::int16_t elapsed);
void HideCursor();
void RestoreCursor();
