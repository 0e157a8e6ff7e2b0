// The exports' conversions between the door's code page 437 and UTF-8, by tables built once:
// a full registry's texts are converted byte by byte without a search for each.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 of code page 437 text, appended. Control bytes (0 to 31 and 127) are no text
// anyone typed: they are left out.
void AppendEntryText(std::string& out, std::string_view cp437);
// UTF-8 text back in code page 437, appended: a code point without a glyph there, or bytes
// that are no UTF-8, become '?'.
void AppendCp437Text(std::string& out, std::string_view utf8);
