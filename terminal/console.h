// Console output to both screens and the single point where the door waits for a key.
// Colour and cursor moves are ANSI sequences that drive the caller and the local screen alike.
#pragma once

#include <cstdint>

#include "base/strings.h"

Str255 AnsiColorCode(std::uint16_t attr);
void LocalWrite(const Str255& text);
void RemoteWrite(const Str255& text);
void LocalSetColor(std::int16_t foreground, std::int16_t background);
void DoorWrite(const Str255& text);
void DoorWriteLn(const Str255& text);
void DoorSetColor(std::int16_t foreground, std::int16_t background);
std::int16_t CurrentForeground();
std::int16_t CurrentBackground();
// The bytes that clear both screens: ESC [2J ESC [H with ANSI on, else a form feed.
Str255 ClearScreenCode();
void DoorClearScreen();
void DoorGotoXY(std::int16_t column, std::int16_t row);
void DoorBeep();
std::uint8_t DoorReadKey();
