// Line and number input: minimal editors over DoorReadKey, echoing through DoorWrite.
#pragma once

#include <cstdint>

#include "base/strings.h"

Str255 DoorReadLine(std::int16_t maximum);
std::int16_t DoorReadNumber();
