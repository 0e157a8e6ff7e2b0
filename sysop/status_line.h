// The sysop's two-line status area on rows 24 and 25 and the session clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct StatusLineState {
  std::uint16_t SavedCursorShape = 0xFFFF;  // not read yet
  std::string Notice;  // shown in the program name's place while the door waits on something
};

inline StatusLineState StatusLine;

void DrawStatusLine(bool fullRedraw);
// Shows a notice on the status area (the program name comes back with an empty one).
void ShowStatusNotice(std::string_view notice);
std::int16_t ElapsedMinutes();
std::int16_t MinutesRemaining();
void HideCursor();
void RestoreCursor();
