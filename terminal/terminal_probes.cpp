// Both questions to the caller's terminal. The ANSI question takes any answer that begins
// with Escape in time and drops the rest of it. The UTF-8 question sends ESC [6n, the
// character U+00E4 as its two UTF-8 bytes, ESC [6n: a UTF-8 terminal shows one glyph and
// reports a cursor one column on; a code page 437 terminal shows two. Only the caller's
// terminal is asked the UTF-8 question: the local screen shows nothing of it.
#include "terminal/terminal_probes.h"

#include <optional>
#include <span>
#include <string>

#include "base/session.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "terminal/caller_keys.h"
#include "terminal/console.h"
#include "terminal/serial.h"

namespace {

constexpr std::int16_t EscapeByte = 27;

struct CursorReport {
  int row = 0, column = 0;
};

// Reads caller bytes until a cursor position report ESC [ row ; column R, or the deadline.
// Anything else that comes meanwhile (what the caller typed, a key's sequence, a report
// that broke off) is added to typed, in order, for the door to read afterwards.
std::optional<CursorReport> ReadCursorReport(Deadline deadline, std::string& typed) {
  enum class Part { Escape, Bracket, Row, Column } part = Part::Escape;
  CursorReport report;
  std::string candidate;  // the bytes of what may be a report
  while (WaitCallerByte(deadline)) {
    const std::uint8_t c = SerialReadChar();
    const bool digit = c >= '0' && c <= '9';
    if (c == EscapeByte) {  // a report starts here, whatever came before
      typed += candidate;
      candidate.clear();
      part = Part::Bracket;
      report = {};
    } else if (part == Part::Bracket && c == '[') {
      part = Part::Row;
    } else if (part == Part::Row && digit && report.row < 1000) {
      report.row = report.row * 10 + (c - '0');
    } else if (part == Part::Row && c == ';') {
      part = Part::Column;
    } else if (part == Part::Column && digit && report.column < 1000) {
      report.column = report.column * 10 + (c - '0');
    } else if (part == Part::Column && c == 'R') {
      return report;
    } else {
      typed += candidate;
      typed += static_cast<char>(c);
      candidate.clear();
      part = Part::Escape;
      continue;
    }
    candidate += static_cast<char>(c);
  }
  typed += candidate;
  return std::nullopt;
}

}  // namespace

bool DetectAnsi() {
  if (!SessionInfo.Remote()) return true;
  while (SerialCarrier() && SerialCharReady()) (void)SerialReadChar();
  // The cursor position request, then blanks over what a plain terminal shows of it.
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  if (WaitRemoteChar(SessionInfo.BaudRate < 2400 ? 6 : 3) != EscapeByte) return false;
  while (SerialCarrier())
    if (WaitRemoteChar(1) == -1) break;
  return true;
}

std::int16_t WaitRemoteChar(std::int16_t seconds) {
  Clock& clock = SystemClock();
  std::uint32_t lastTick = clock.BiosTicks();
  // 18 ticks a second against the timer's 18.2: n seconds last about n x 0.99 s.
  int budget = static_cast<std::int16_t>(seconds * 18);
  for (;;) {
    if (!SerialCarrier()) StopDoor(0, "carrier lost");
    if (SerialCharReady()) return SerialReadChar();
    const std::uint32_t tick = clock.BiosTicks();
    if (tick != lastTick) {
      // Each tick passed counts, also those slept through; the count starts again at
      // midnight, which is one tick.
      budget -= tick > lastTick ? static_cast<int>(tick - lastTick) : 1;
      lastTick = tick;
      if (budget <= 0) return -1;
    }
    clock.IdleUntil(clock.Monotonic() + BiosTick);
  }
}

void DetectUtf8() {
  if (!SessionInfo.Remote() || !SessionInfo.PortOpen) return;
  CallerLines& lines = CurrentMachine().callerLines;
  const int port = SerialDriver.comPort;
  if (!lines.AsksForUtf8(port)) return;
  // The question is an ANSI sequence: a terminal without ANSI would show it as text.
  if (!SessionInfo.AnsiEnabled) {
    lines.SetUtf8(port, false);
    return;
  }

  RemoteWrite(Str255("\x1b[6n\xc3\xa4\x1b[6n"));
  const Deadline deadline = SystemClock().Monotonic() + Utf8ProbeTime;
  std::string typed;
  const std::optional<CursorReport> before = ReadCursorReport(deadline, typed);
  const std::optional<CursorReport> after =
      before ? ReadCursorReport(deadline, typed) : std::nullopt;
  // A caller who typed during the question loses nothing: the keys are read as type-ahead.
  SerialUnreadChars(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));

  // Without both reports on one row, the two bytes are taken to show as two glyphs.
  int columns = 2;
  if (before && after && after->row == before->row) columns = after->column - before->column;
  for (int i = 0; i < columns && i < 2; ++i) RemoteWrite("\b \b");
  lines.SetUtf8(port, columns == 1);
}
