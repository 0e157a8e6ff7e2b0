// DOS console output at the screen's cursor, as the BIOS teletype writes it: what the door
// writes "through the standard output" lands here when the screen is live.
#pragma once

#include <string_view>

#include "platform/screen.h"

inline void WriteTeletype(TextScreen& screen, std::string_view bytes) {
  for (char c : bytes) screen.WriteChar(static_cast<std::uint8_t>(c), 0x07);
}
