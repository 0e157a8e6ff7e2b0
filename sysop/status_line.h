// The sysop's two-line status area on rows 24 and 25 and the session clock.
#pragma once

#include <cstdint>

struct StatusLineState {
  std::uint16_t SavedCursorShape = 0xFFFF;  // not read yet
};

inline StatusLineState StatusLine;

void DrawStatusLine(bool fullRedraw);
std::int16_t ElapsedMinutes();
std::int16_t MinutesRemaining();
void HideCursor();
void RestoreCursor();
