// Reading the caller's bytes as keys: ESC "[" or ESC "O", parameter and intermediate bytes
// and a final byte are one key; CR LF and CR NUL are one Enter. Only bytes that came within
// CallerKeyGap of each other belong together.
#include "terminal/caller_keys.h"

#include <algorithm>

#include "platform/machine.h"
#include "terminal/idle_wait.h"
#include "terminal/serial.h"

namespace {

constexpr std::uint8_t Escape = 27;
constexpr std::uint8_t Enter = 13;
// A longer run is not a key: it is given up and what follows is read as typed, so that a
// caller streaming digits cannot keep the door from its watch.
constexpr int LongestSequence = 32;

bool CallerByteWithin(std::chrono::milliseconds gap) {
  return WaitCallerByte(SystemClock().Monotonic() + gap);
}

bool IsParameterOrIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// After ESC and its "[" or "O": takes the rest of the sequence. A byte that cannot belong
// to it (a control byte, DEL, the high half) ends it where it stands and stays in the ring.
void SkipSequence(std::uint8_t introducer) {
  // The Linux console's F1 to F5 are ESC [ [ and a letter.
  if (introducer == '[' && CallerByteWithin(CallerKeyGap) && SerialPeekChar() == '[')
    SerialReadChar();
  for (int taken = 0; taken < LongestSequence; ++taken) {
    if (!CallerByteWithin(CallerKeyGap)) return;  // broken off: what came is dropped
    const std::uint8_t c = SerialPeekChar();
    if (!IsParameterOrIntermediate(c) && !IsFinal(c)) return;
    SerialReadChar();
    if (IsFinal(c)) return;
  }
}

// A terminal's or a telnet client's Enter is CR LF or CR NUL; a raw line, a device and a
// telnet line alike come here, and the LF or NUL may be the first byte of the line's next read.
std::uint8_t FoldEnter(std::uint8_t c) {
  if (c == Enter && CallerByteWithin(CallerKeyGap)) {
    if (const std::uint8_t next = SerialPeekChar(); next == '\n' || next == 0) SerialReadChar();
  }
  return c;
}

}  // namespace

bool WaitCallerByte(std::chrono::milliseconds deadline) {
  Clock& clock = SystemClock();
  while (!SerialCharReady()) {
    const auto now = clock.Monotonic();
    if (now >= deadline || !SerialCarrier() || PendingHostEvent() != HostEvent::None) return false;
    // The sysop's key is taken after this one, by DoorReadKey as always.
    IdleLeavingLocalKeys(deadline);
  }
  return true;
}

std::optional<std::uint8_t> TakeCallerKey() {
  const std::uint8_t c = SerialReadChar();
  switch (c) {
    case Escape:  // a key sequence, or the Escape key when nothing follows at once
      if (!CallerByteWithin(CallerKeyGap)) return c;
      if (const std::uint8_t next = SerialPeekChar(); next == '[' || next == 'O') {
        SerialReadChar();
        SkipSequence(next);
        return std::nullopt;
      }
      return c;  // Escape typed just before another key: both are keys
    default:
      return FoldEnter(c);
  }
}

std::uint8_t TakeCallerChar() { return FoldEnter(SerialReadChar()); }
