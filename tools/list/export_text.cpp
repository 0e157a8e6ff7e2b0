// The two conversion tables, made from the door's own code page 437 on first use.
#include "tools/list/export_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/linux/vt/cp437.h"

namespace {

// Each byte's UTF-8: printable ASCII as itself, a control byte as nothing.
struct Utf8Of {
  std::uint8_t length = 0;
  std::array<char, 3> bytes{};  // every glyph of the code page is in the first plane
};

std::array<Utf8Of, 256> MakeUtf8Table() {
  std::array<Utf8Of, 256> table{};
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    std::string text;
    AppendUtf8(text, byte < 127 ? char32_t(byte) : Cp437Glyph(static_cast<std::uint8_t>(byte)));
    if (text.size() > 3) continue;  // none is; Cp437Glyph would be no plane-0 glyph
    table[byte].length = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) table[byte].bytes[i] = text[i];
  }
  return table;
}

// Code points below this have their byte in the table; the code page's glyphs all do.
constexpr char32_t TableCodePoints = 0x2600;

// The byte that shows each code point, 0 for none found there: the first byte of that glyph,
// as Cp437FromUnicode gives it. Other spellings of a glyph are looked up as before.
std::array<std::uint8_t, TableCodePoints> MakeByteTable() {
  std::array<std::uint8_t, TableCodePoints> table{};
  for (int byte = 128; byte < 256; ++byte) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    if (glyph < TableCodePoints && table[glyph] == 0) table[glyph] = static_cast<std::uint8_t>(byte);
  }
  return table;
}

char Cp437Byte(char32_t code) {
  static const std::array<std::uint8_t, TableCodePoints> Bytes = MakeByteTable();
  if (code < TableCodePoints && Bytes[code] != 0) return static_cast<char>(Bytes[code]);
  const std::optional<std::uint8_t> byte = Cp437FromUnicode(code);
  return byte ? static_cast<char>(*byte) : '?';
}

}  // namespace

void AppendEntryText(std::string& out, std::string_view cp437) {
  static const std::array<Utf8Of, 256> Utf8 = MakeUtf8Table();
  std::size_t plain = 0;  // the start of the run of printable ASCII not yet appended
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(cp437[i]);
    if (byte >= 32 && byte < 127) continue;
    out.append(cp437, plain, i - plain);
    plain = i + 1;
    out.append(Utf8[byte].bytes.data(), Utf8[byte].length);
  }
  out.append(cp437, plain, cp437.size() - plain);
}

void AppendCp437Text(std::string& out, std::string_view utf8) {
  std::size_t plain = 0;  // the start of the run of ASCII not yet appended
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    out.append(utf8, plain, i - plain);
    // The lead byte says the length; what follows it is taken as its continuation.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    i += length;
    plain = std::min(i, utf8.size());
    out += Cp437Byte(code);
  }
  out.append(utf8, plain, utf8.size() - plain);
}
