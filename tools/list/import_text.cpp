// The one conversion of imported text into field bytes; see import_text.h.
#include "tools/list/import_text.h"

#include "platform/linux/vt/cp437.h"
#include "platform/linux/vt/utf8_decoder.h"

namespace {

// Carries text between UTF-8 and code page 437, with the trimming and case folding that keys and
// names need. Text that fails IsUtf8 can go through Cp437ToUtf8 first, so that ImportFieldText has
// UTF-8 to work from; it makes the field bytes and flags what was lost. The decoding loops pass
// ASCII by the decoder only while no sequence is pending, since an ASCII byte in the middle of one
// must reach it to show the break.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

bool IsUtf8(std::string_view bytes) {
  Utf8Decoder decoder;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80 && !decoder.Pending()) continue;
    const Utf8Decoder::Step step = decoder.Feed(byte);
    if (step == Utf8Decoder::Step::Malformed || step == Utf8Decoder::Step::BrokenBefore)
      return false;
  }
  // Text that ends inside a sequence is not UTF-8 either; empty text is.
  return !decoder.Pending();
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out += c;
    else
      AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

FieldText ImportFieldText(std::string_view utf8, std::size_t limit) {
  FieldText out;
  ImportFieldText(utf8, limit, out);
  return out;
}

void ImportFieldText(std::string_view utf8, std::size_t limit, FieldText& out) {
  // The caller may pass the same FieldText again, so the flags of the last field must go; clear()
  // below empties the text.
  out.cut = out.controls = out.unmapped = out.malformed = false;
  std::string& bytes = out.bytes;
  bytes.clear();
  // Enough for the whole result: each byte put out uses up at least one byte of input.
  bytes.reserve(utf8.size());
  const auto put = [&](char32_t c) {
    if (IsControl(c)) {
      out.controls = true;
    } else if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (const auto glyph = Cp437FromUnicode(c)) {
      // Two or three bytes become one: é, C3h A9h in UTF-8, is stored as 82h.
      bytes += static_cast<char>(*glyph);
    } else {
      out.unmapped = true;
      bytes += '?';
    }
  };
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    if (byte < 0x80 && !decoder.Pending()) {
      // Most text is printable ASCII: a run of it is taken as it stands.
      std::size_t end = i;
      while (end < utf8.size() && utf8[end] >= 0x20 && utf8[end] < 0x7F) ++end;
      if (end == i) {
        put(byte);
      } else {
        bytes.append(utf8, i, end - i);
        // The loop's own ++i then lands on the first byte after the run.
        i = end - 1;
      }
      continue;
    }
    switch (decoder.Feed(byte)) {
      case Utf8Decoder::Step::Pending:
        break;
      case Utf8Decoder::Step::Done:
        put(decoder.CodePoint());
        break;
      case Utf8Decoder::Step::Malformed:
        out.malformed = true;
        bytes += '?';
        break;
      case Utf8Decoder::Step::BrokenBefore:  // the broken sequence is one '?'; read the byte again
        out.malformed = true;
        bytes += '?';
        --i;
        break;
    }
  }
  if (decoder.Pending()) {  // the text ends inside a sequence
    out.malformed = true;
    bytes += '?';
  }
  // Measured after conversion, where a character is one byte, so the cut cannot split one. With a
  // limit of 5, "ABCD EFG" is cut to "ABCD " and then loses the blank; text that fits keeps its
  // trailing blanks.
  if (bytes.size() > limit) {
    out.cut = true;
    bytes.resize(limit);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();  // cut between words
  }
}
