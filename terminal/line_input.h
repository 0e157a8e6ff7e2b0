// Line and number input: minimal editors over DoorReadKey, echoing through DoorWrite.
#pragma once

#include <cstdint>

#include "base/strings.h"

// Backspace as either byte terminals send for it: 8, or 127 (DEL) from Linux terminals.
bool IsBackspaceKey(std::uint8_t key);
Str255 DoorReadLine(std::int16_t maximum);
std::int16_t DoorReadNumber();
