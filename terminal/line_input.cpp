// Line and number input: append, Backspace and Enter only, every key through DoorReadKey so
// the watch and the sysop keys stay live, every echo through DoorWrite. No state between calls.
#include "terminal/line_input.h"

#include <algorithm>
#include <cstddef>

#include "terminal/console.h"

namespace {

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Enter = 13;

void Echo(std::uint8_t key) { DoorWrite(Str255(static_cast<char>(key))); }

// The low 16 bits of the text read as a signed 32-bit number; 0 when it does not convert.
std::int16_t NumberFromText(const Str255& text) {
  std::int32_t value = 0;
  if (!ConvertNumber(text.View(), value)) return 0;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

}  // namespace

Str255 DoorReadLine(std::int16_t maximum) {
  // The line cannot hold more than 255 characters, whatever the caller asks for.
  const std::size_t limit =
      maximum <= 0 ? 80
                   : std::min<std::size_t>(static_cast<std::size_t>(maximum), Str255::Capacity);
  Str255 line;
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    switch (key) {
      case Backspace:  // the caller's terminal gets the bare backspace, no blank over it
        if (line.Empty()) break;
        line.RemoveLast();
        Echo(key);
        break;
      case Enter:
        DoorWriteLn(Str255());
        return line;
      default:  // control bytes, ESC included, are kept and echoed like any character
        if (line.Length() >= limit) break;
        line.Append(static_cast<char>(key));
        Echo(key);
        break;
    }
  }
}

std::int16_t DoorReadNumber() {
  Str255 text;
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    switch (key) {
      case Backspace:
        if (text.Empty()) break;
        text.RemoveLast();
        Echo(key);
        break;
      case Enter:
        DoorWriteLn(Str255());
        return NumberFromText(text);
      default:  // no limit: past 255 characters a byte is still echoed, no longer kept
        text.Append(static_cast<char>(key));
        Echo(key);
        break;
    }
  }
}
