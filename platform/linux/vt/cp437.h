// Code page 437, the PC's character set, to and from Unicode: the local screen shows it as
// UTF-8 and what the sysop types in UTF-8 becomes the byte of the same glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph of a screen cell: control-range bytes show their PC symbols, 0 a blank.
char32_t Cp437Glyph(std::uint8_t byte);
// The byte 128 to 255 that shows the code point, if any; ASCII needs no lookup.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);
// Text for a line-oriented stream (standard error): BEL, BS, TAB, LF and CR stay controls.
std::string Cp437TextToUtf8(std::string_view bytes);
