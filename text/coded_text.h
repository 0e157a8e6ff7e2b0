// Texts with backquote codes for colours, fields of the session record, a clear screen,
// a wait for a key and the bell. Holds the colours last chosen by a code, for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/strings.h"

struct CodedTextState {
  std::int16_t CodeForeground = 0;  // never reset: a later text goes on in these colours
  std::int16_t CodeBackground = 0;
};

inline CodedTextState CodedText;

// A field inserting fields nests at most this deep; a field met deeper is written as it
// stands, its codes not acted on, so a field that names itself still ends.
inline constexpr int MaxFieldDepth = 8;
// One outermost text inserts at most this many fields; later field codes are written as
// their code, as an empty field is. Without it a few fields that each name one another
// several times would multiply into billions of insertions within the depth.
inline constexpr int MaxFieldInsertions = 64;

// A code is a backquote and at most two characters.
inline constexpr std::size_t LongestCode = 3;

void WriteCoded(Str255 text);
void WriteCodedLn(Str255 text);
// The same for a text held elsewhere, as a Str255 of it would be (cut at 255), which stays
// where it is and is written often: what it gathers in a remote session is remembered.
void WriteCodedText(std::string_view text);
void WriteCodedTextLn(std::string_view text);
