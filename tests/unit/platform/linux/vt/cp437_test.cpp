// Code page 437 as Unicode: the glyphs standard error and the renderer show.
#include "platform/linux/vt/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, TextForStandardErrorKeepsLineControls) {
  EXPECT_EQ(Cp437TextToUtf8("a\tb\x01\x7f\xb3\xff"),
            "a\tb\xe2\x98\xba\xe2\x8c\x82\xe2\x94\x82\xc2\xa0");
  for (int byte = 128; byte < 256; ++byte)  // every upper glyph reads back as its byte
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(byte))), byte) << byte;
}

}  // namespace
