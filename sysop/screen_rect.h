// Copies of the local screen's cells, and the repaint of both screens from such a copy.
// The drop to a shell and chat share them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/screen.h"

// The whole local screen as cells, character then attribute, row after row.
using ScreenImage = std::array<std::uint8_t, ScreenBytes>;

// A rectangle of cells (columns and rows from 1, first <= last, within 80x25) to or from a
// buffer of 2 x width x height bytes, row after row. The window, the cursor and the current
// attribute are untouched.
void SaveScreenRect(int firstColumn, int firstRow, int lastColumn, int lastRow,
                    std::span<std::uint8_t> buffer);
void RestoreScreenRect(int firstColumn, int firstRow, int lastColumn, int lastRow,
                       std::span<const std::uint8_t> buffer);

// Clears both screens and draws rows 1-23 of the image on both (colours only with ANSI on),
// then leaves the colour and the cursor as given.
void RepaintScreen(const ScreenImage& image, int column, int row, std::int16_t foreground,
                   std::int16_t background);
