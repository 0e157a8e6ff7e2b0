// Text of an imported board, from the file's UTF-8 to the code page 437 bytes a field holds:
// cut to the field's length, control characters left out, and what was changed noted so
// that the plan can say so. Pure functions; no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest texts the door's own dialogue stores in these fields.
inline constexpr std::size_t NameLength = 50;
inline constexpr std::size_t SpeedLength = 15;
inline constexpr std::size_t AboutLength = 62;

struct FieldText {
  std::string bytes;       // code page 437; blanks kept, as the door keeps what a caller typed
  bool cut = false;        // longer than the field: the rest is gone
  bool controls = false;   // control characters were left out
  bool unmapped = false;   // characters without a code page 437 glyph became '?'
  bool malformed = false;  // bytes that are not UTF-8 became '?'
};

// UTF-8 to code page 437: ASCII as it is, a glyph of 80h to FFh as its byte, anything else
// '?'. Control characters (C0, DEL, C1) are dropped: a field is shown to callers as stored.
FieldText ImportFieldText(std::string_view utf8, std::size_t limit);
// The same into out, whose room is used again: one FieldText serves a whole file's fields.
void ImportFieldText(std::string_view utf8, std::size_t limit, FieldText& out);

// True when the bytes are well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);
// Code page 437 bytes as UTF-8, control bytes kept as they are (to be left out as controls).
std::string Cp437ToUtf8(std::string_view bytes);

// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);
// ASCII letters folded to lower case, for names and keys matched case-blind.
std::string LowerAscii(std::string_view text);
