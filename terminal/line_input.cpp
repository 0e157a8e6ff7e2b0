// Line and number input: append, Backspace and Enter only, every key through DoorReadKey so
// the watch and the sysop keys stay live, every echo through DoorWrite. No state between calls.
#include "terminal/line_input.h"

#include <algorithm>
#include <cstddef>

#include "terminal/console.h"

namespace {

constexpr std::uint8_t Enter = 13;

// How one editor treats a character past its limit: the line editor drops it unseen, the
// number editor still shows it.
struct LineLimit {
  std::size_t most;
  bool echoBeyond;
};

// The one editing loop of both editors, up to Enter; each editor writes its own line end.
Str255 EditLine(LineLimit limit) {
  Str255 line;
  for (;;) {
    const std::uint8_t key = DoorReadKey();
    if (key == Enter) return line;
    if (IsBackspaceKey(key)) {
      if (line.Empty()) continue;
      line.RemoveLast();
      // Backspace, blank, backspace: the character goes from the caller's screen too, so
      // both screens show the answer as it is kept.
      DoorWrite("\b \b");
    } else if (key < 32) {
      // Other control bytes would move or clear both screens and stay in the answer.
    } else if (line.Length() < limit.most) {
      line.Append(static_cast<char>(key));
      DoorWrite(Str255(static_cast<char>(key)));
    } else if (limit.echoBeyond) {
      DoorWrite(Str255(static_cast<char>(key)));
    }
  }
}

// The low 16 bits of the text read as a signed 32-bit number; 0 when it does not convert.
std::int16_t NumberFromText(const Str255& text) {
  std::int32_t value = 0;
  if (!ConvertNumber(text.View(), value)) return 0;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

}  // namespace

bool IsBackspaceKey(std::uint8_t key) {
  return key == 8 || key == 127;  // a Linux terminal's Backspace key sends DEL
}

Str255 DoorReadLine(std::int16_t maximum) {
  // The line cannot hold more than 255 characters, whatever the caller asks for.
  const std::size_t most =
      maximum <= 0 ? 80
                   : std::min<std::size_t>(static_cast<std::size_t>(maximum), Str255::Capacity);
  const Str255 line = EditLine({most, false});
  DoorWriteLn(Str255());
  return line;
}

std::int16_t DoorReadNumber() {
  // No limit of its own: past 255 characters a byte is still echoed, no longer kept.
  const Str255 text = EditLine({Str255::Capacity, true});
  DoorWriteLn(Str255());
  return NumberFromText(text);
}
