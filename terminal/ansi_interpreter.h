// The local ANSI interpreter: draws what the door writes on the local screen and keeps
// CurrentAttr. Its state is the escape sequence collected so far.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/strings.h"

struct AnsiInterpreter {
  std::string AnsiSequence;  // empty, ESC, ESC "[", or ESC "[" and parameters (max 255)
  std::uint16_t SavedCursorColumn = 1;
  std::uint16_t SavedCursorRow = 1;
};

inline AnsiInterpreter Interpreter;

void LocalWriteChar(std::uint8_t c);
// The bytes in order as LocalWriteChar takes them, plain text drawn a run at a time.
void LocalWriteBytes(std::span<const std::uint8_t> bytes);
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Reads leading digits into value (0 when none) and gives back the rest of the text.
std::string TakeNumber(std::string text, std::uint16_t& value);
