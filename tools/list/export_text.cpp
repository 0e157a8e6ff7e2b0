// The two conversion tables, made from the door's own code page 437 on first use.
#include "tools/list/export_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
    if (glyph < TableCodePoints && table[glyph] == 0)
      table[glyph] = static_cast<std::uint8_t>(byte);
  }
  return table;
}

char Cp437Byte(char32_t code) {
  static const std::array<std::uint8_t, TableCodePoints> Bytes = MakeByteTable();
  if (code < TableCodePoints && Bytes[code] != 0) return static_cast<char>(Bytes[code]);
  const std::optional<std::uint8_t> byte = Cp437FromUnicode(code);
  return byte ? static_cast<char>(*byte) : '?';
}

// Runs of bytes that need no work are found eight bytes at a time: most texts are ASCII.
constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;

std::uint64_t EightAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether a byte of the word is below 32, is 127 or is 128 or above: exact, since a borrow
// can run only past a byte that is itself below the bound.
bool AnyNotPrintable(std::uint64_t word) {
  const std::uint64_t del = word ^ (Ones * 0x7F);
  return ((((word - Ones * 32) & ~word) | ((del - Ones) & ~del) | word) & Highs) != 0;
}

// How many bytes at the start of text are printable ASCII.
std::size_t PrintableRun(std::string_view text) {
  std::size_t i = 0;
  while (i + 8 <= text.size() && !AnyNotPrintable(EightAt(text.data() + i))) i += 8;
  while (i < text.size() && text[i] >= 32 && text[i] < 127) ++i;
  return i;
}

// How many bytes at the start of text are ASCII.
std::size_t AsciiRun(std::string_view text) {
  std::size_t i = 0;
  while (i + 8 <= text.size() && (EightAt(text.data() + i) & Highs) == 0) i += 8;
  while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

void AppendEntryText(std::string& out, std::string_view cp437) {
  static const std::array<Utf8Of, 256> Utf8 = MakeUtf8Table();
  while (!cp437.empty()) {
    const std::size_t plain = PrintableRun(cp437);
    out.append(cp437.substr(0, plain));
    if (plain == cp437.size()) return;
    const auto byte = static_cast<std::uint8_t>(cp437[plain]);
    out.append(Utf8[byte].bytes.data(), Utf8[byte].length);
    cp437.remove_prefix(plain + 1);
  }
}

void AppendCp437Text(std::string& out, std::string_view utf8) {
  while (!utf8.empty()) {
    const std::size_t ascii = AsciiRun(utf8);
    out.append(utf8.substr(0, ascii));
    if (ascii == utf8.size()) return;
    utf8.remove_prefix(ascii);
    // The lead byte says the length; what follows it is taken as its continuation.
    const auto lead = static_cast<std::uint8_t>(utf8[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length && k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<std::uint8_t>(utf8[k]) & 0x3F);
    out += Cp437Byte(code);
    utf8.remove_prefix(std::min(length, utf8.size()));
  }
}
