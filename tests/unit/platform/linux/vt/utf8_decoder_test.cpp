// The one UTF-8 rule of the keyboard and the caller's line: what is well-formed, and where a
// malformed sequence ends.
#include "platform/linux/vt/utf8_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Feeds the bytes as a consumer does: a byte that broke a sequence off is fed again. Code
// points come out as "U+hex", each malformed part as "?", and a sequence still open as "...".
std::string Decode(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  for (char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    for (bool again = true; again;) {
      again = false;
      switch (decoder.Feed(byte)) {
        case Utf8Decoder::Step::Pending:
          break;
        case Utf8Decoder::Step::Done: {
          char text[16];
          std::snprintf(text, sizeof text, "U+%X ", static_cast<unsigned>(decoder.CodePoint()));
          out += text;
          break;
        }
        case Utf8Decoder::Step::Malformed:
          out += "? ";
          break;
        case Utf8Decoder::Step::BrokenBefore:
          out += "? ";
          again = byte >= 0x80;
          if (!again) out += std::string(1, ch) + " ";
          break;
      }
    }
  }
  if (decoder.Pending()) out += "...";
  return out;
}

TEST(Utf8Decoder, WellFormedOnlyAndMalformedPartsEndWhereTheyBreak) {
  struct Case {
    std::string_view name, bytes, decoded;
  };
  const Case cases[] = {
      {"two, three and four bytes", "\xc3\xa4\xe2\x95\xac\xf0\x9f\x98\x80", "U+E4 U+256C U+1F600 "},
      {"the edges of the ranges", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf",
       "U+80 U+7FF U+800 U+FFFF U+10FFFF "},
      {"C0, C1 and F5 to FF start nothing", "\xc0\xc1\xf5\xff", "? ? ? ? "},
      {"a stray continuation byte", "\x80\xbf", "? ? "},
      {"an overlong three-byte form breaks at its second byte", "\xe0\x80\x80", "? ? ? "},
      {"a surrogate breaks at its second byte", "\xed\xa0\x80", "? ? ? "},
      {"above U+10FFFF breaks at its second byte", "\xf4\x90\x80\x80", "? ? ? ? "},
      {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", "? ? ? ? "},
      {"cut short by a plain byte, which stands", "\xe2\x95z", "? z "},
      {"cut short by a new lead, which starts again", "\xc3\xc3\xa4", "? U+E4 "},
      {"a sequence not yet finished", "\xe2\x95", "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.decoded) << c.name;
}

}  // namespace
