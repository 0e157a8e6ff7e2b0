// Golden screens: an 80x25 text screen (character and attribute per cell) kept as a checked-in
// text file, 25 rows of text (code page 437 shown as UTF-8) then 25 rows of attributes as
// runs ("1E*12 07*68"), and compared with what a test shows. With SKARNVIK_UPDATE_GOLDEN=1 in
// the environment the file is written from the screen instead:
//
//   SKARNVIK_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden
//
//   EXPECT_TRUE(MatchesGolden(ScreenCopy(machine.screen), "logon_menu"));
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

using ScreenCopy = std::array<std::uint8_t, ScreenBytes>;  // character, attribute; row by row

ScreenCopy CopyOfScreen(TextScreen& screen);

// Replaces each showing of a text that depends on the build (the compiler's name) by a fixed
// placeholder, in place, the rest of its row moved up to close the gap.
void MaskText(ScreenCopy& screen, std::string_view text, std::string_view placeholder);

// The screen in the file's form.
std::string GoldenText(const ScreenCopy& screen);

// Compares with tests/scenario/golden/<name>.txt (or writes it when updating); a mismatch
// lists each differing row, expected and shown.
::testing::AssertionResult MatchesGolden(const ScreenCopy& screen, std::string_view name);
