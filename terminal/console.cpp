// Console output to the local interpreter and, in a remote session, to the caller; and
// DoorReadKey, the one place where the door waits for input.
#include "terminal/console.h"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <string>

#include "base/colour_order.h"
#include "base/current_attr.h"
#include "base/session.h"
#include "platform/machine.h"
#include "sysop/local_keys.h"
#include "sysop/status_line.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/caller_keys.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"

namespace {

std::uint16_t Attribute(std::int16_t foreground, std::int16_t background) {
  return static_cast<std::uint16_t>((foreground | (background * 16)) & 0xFF);
}

std::span<const std::uint8_t> Bytes(std::string_view view) {
  return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

std::span<const std::uint8_t> Bytes(const Str255& text) { return Bytes(text.View()); }

// Sleeps until input arrives or the next second of the clock begins.
void IdleUntilNextSecond() {
  Clock& clock = SystemClock();
  const TimeOfDay now = clock.Now();
  const auto rest = std::chrono::milliseconds(1000 - now.hundredths * 10);
  clock.IdleUntil(clock.Monotonic() + rest);
}

// The colour sequence of every attribute, built once.
struct ColourCode {
  std::array<char, 16> bytes{};
  std::uint8_t length = 0;
  std::string_view View() const { return {bytes.data(), length}; }
};

std::array<ColourCode, 256> BuildColourCodes() {
  std::array<ColourCode, 256> codes{};
  for (unsigned attr = 0; attr < 256; ++attr) {
    std::string code = "\x1b[0";
    if ((attr & 0x80) != 0) code += ";5";
    if ((attr & 0x08) != 0) code += ";1";
    code += ";3";
    code += static_cast<char>('0' + SwapColourOrder(static_cast<std::uint8_t>(attr)));
    code += ";4";
    code += static_cast<char>('0' + SwapColourOrder(static_cast<std::uint8_t>(attr >> 4)));
    code += "m";
    std::copy(code.begin(), code.end(), codes[attr].bytes.begin());
    codes[attr].length = static_cast<std::uint8_t>(code.size());
  }
  return codes;
}

const std::array<ColourCode, 256> ColourCodes = BuildColourCodes();

std::string_view ColourCodeOf(std::uint16_t attr) { return ColourCodes[attr & 0xFF].View(); }

bool Gathering() { return Gathered.depth > 0 && SessionInfo.Remote(); }

void StartGathering(GatheredOutput& g) {
  g.drawn = 0;
  g.attrKnown = Interpreter.AnsiSequence.empty();
}

// A write for both screens joins what is gathered; whole: drawn whole before it is sent.
void Gather(std::string_view bytes, bool whole) {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) {
    StartGathering(g);
    g.attr = CurrentAttr;
  }
  const std::size_t start = g.bytes.size;
  g.bytes.Append(bytes);
  if (whole && bytes.size() > 1) g.texts.push_back({start, g.bytes.size});
  // Once unknown it stays so: no need to look.
  if (g.attrKnown && bytes.find('\x1b') != std::string_view::npos) g.attrKnown = false;
}

void GatherColour(std::uint8_t attr) {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) StartGathering(g);
  const ColourCode& code = ColourCodes[attr];
  const std::size_t start = g.bytes.size;
  std::memcpy(g.bytes.Room(code.bytes.size()), code.bytes.data(), code.bytes.size());
  g.bytes.size += code.length;
  g.colours.push_back({start, g.bytes.size, attr});
  g.attr = attr;  // the interpreter maps the sequence back to this attribute
}

// The local screen draws the gathered bytes up to the given end. A colour sequence met while
// the interpreter is between sequences sets the attribute it names without being parsed.
// Works on copies of the positions: a store to CurrentAttr, a byte, could alias them.
void DrawGatheredTo(std::string_view bytes, std::span<const GatheredOutput::Colour> colours,
                    std::size_t& colourAt, std::size_t& drawnTo, std::size_t end) {
  const GatheredOutput::Colour* next = colours.data() + colourAt;
  const GatheredOutput::Colour* const last = colours.data() + colours.size();
  std::size_t drawn = drawnTo;
  while (drawn < end) {
    while (next != last && next->end <= drawn) ++next;
    std::size_t stop = end;
    if (next != last && next->start <= drawn) {
      if (next->start == drawn && next->end <= end && Interpreter.AnsiSequence.empty()) {
        CurrentAttr = next->attr;
        drawn = next->end;
        ++next;
        continue;
      }
    } else if (next != last) {
      stop = std::min(end, next->start);
    }
    LocalWriteBytes(Bytes(bytes.substr(drawn, stop - drawn)));
    drawn = stop;
  }
  colourAt = static_cast<std::size_t>(next - colours.data());
  drawnTo = drawn;
}

// While one lives no batch is open: what a wait writes (the door's last words, chat, a
// sysop key's screen) goes out at once, in its place, not into a batch around the wait.
class BatchesSuspended {
 public:
  BatchesSuspended() : depth_(Gathered.depth) { Gathered.depth = 0; }
  ~BatchesSuspended() { Gathered.depth = depth_; }
  BatchesSuspended(const BatchesSuspended&) = delete;
  BatchesSuspended& operator=(const BatchesSuspended&) = delete;

 private:
  int depth_;
};

}  // namespace

void GatheredBytes::Grow(std::size_t n) {
  storage.resize(std::max(storage.size() * 2, size + n + Slack));
}

void FlushGatheredOutput() {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) return;
  ++g.handedOn;
  // Taken out first: a wait of the line may end the door, and the last words it writes
  // then go out at once, not after what is still gathered. The buffers come back after.
  GatheredBytes gathered;
  std::vector<GatheredOutput::Whole> texts;
  std::vector<GatheredOutput::Colour> colours;
  std::swap(gathered, g.bytes);
  texts.swap(g.texts);
  colours.swap(g.colours);
  std::size_t drawn = g.drawn;
  const BatchesSuspended suspended;
  const std::string_view bytes = gathered.View();
  const std::span<const std::uint8_t> all = Bytes(bytes);
  std::size_t sent = 0, text = 0, waiting = 0, colour = 0;
  for (;;) {
    sent += SerialSendReady(all.subspan(sent));
    if (sent == all.size()) break;
    // This byte has to wait for the line: first the local screen shows the write it
    // belongs to, as it would have before that write was sent.
    while (text < texts.size() && texts[text].end <= sent) ++text;
    while (waiting < colours.size() && colours[waiting].end <= sent) ++waiting;
    std::size_t to = sent + 1;
    if (text < texts.size() && texts[text].start <= sent)
      to = texts[text].end;
    else if (waiting < colours.size() && colours[waiting].start <= sent)
      to = colours[waiting].end;
    DrawGatheredTo(bytes, colours, colour, drawn, to);
    sent += SerialSendWaiting(all.subspan(sent));
  }
  DrawGatheredTo(bytes, colours, colour, drawn, bytes.size());
  if (g.bytes.empty()) {
    gathered.size = 0;
    texts.clear();
    colours.clear();
    std::swap(g.bytes, gathered);
    g.texts.swap(texts);
    g.colours.swap(colours);
  }
}

GatheredMark MarkGathered() {
  const GatheredOutput& g = Gathered;
  return {g.handedOn, g.bytes.size, g.texts.size(), g.colours.size()};
}

bool TakeGatheredSince(const GatheredMark& mark, GatheredPiece& piece) {
  const GatheredOutput& g = Gathered;
  if (!Gathering() || g.handedOn != mark.handedOn || g.bytes.size < mark.bytes ||
      g.texts.size() < mark.texts || g.colours.size() < mark.colours)
    return false;
  const std::string_view bytes = g.bytes.View().substr(mark.bytes);
  piece.bytes.assign(bytes);
  piece.texts.clear();
  for (std::size_t i = mark.texts; i < g.texts.size(); ++i)
    piece.texts.push_back({g.texts[i].start - mark.bytes, g.texts[i].end - mark.bytes});
  piece.colours.clear();
  piece.escape = false;
  std::size_t outside = 0;  // where the bytes outside the colours go on
  for (std::size_t i = mark.colours; i < g.colours.size(); ++i) {
    const GatheredOutput::Colour c{g.colours[i].start - mark.bytes, g.colours[i].end - mark.bytes,
                                   g.colours[i].attr};
    piece.colours.push_back(c);
    if (bytes.substr(outside, c.start - outside).find('\x1b') != std::string_view::npos)
      piece.escape = true;
    outside = c.end;
  }
  if (bytes.substr(outside).find('\x1b') != std::string_view::npos) piece.escape = true;
  return true;
}

void GatherPiece(const GatheredPiece& piece) {
  if (piece.bytes.empty()) return;  // its writes gathered nothing
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) {
    StartGathering(g);
    g.attr = CurrentAttr;
  }
  const std::size_t at = g.bytes.size;
  g.bytes.Append(piece.bytes);
  for (const GatheredOutput::Whole& text : piece.texts)
    g.texts.push_back({text.start + at, text.end + at});
  for (const GatheredOutput::Colour& colour : piece.colours)
    g.colours.push_back({colour.start + at, colour.end + at, colour.attr});
  if (!piece.colours.empty()) g.attr = piece.colours.back().attr;
  if (piece.escape) g.attrKnown = false;
}

void EndOutermostBatch(int unwinding) {
  // A door that stops mid-text never reached what was gathered after the stop.
  if (std::uncaught_exceptions() > unwinding) {
    Gathered = {};
    return;
  }
  FlushGatheredOutput();
}

Str255 AnsiColorCode(std::uint16_t attr) { return Str255(ColourCodeOf(attr)); }

void LocalWrite(const Str255& text) {
  FlushGatheredOutput();
  LocalWriteBytes(Bytes(text));
}

void RemoteWrite(const Str255& text) {
  FlushGatheredOutput();
  const BatchesSuspended suspended;
  SerialSendBytes(Bytes(text));
}

void LocalSetColor(std::int16_t foreground, std::int16_t background) {
  LocalWrite(AnsiColorCode(Attribute(foreground, background)));
}

void DoorWrite(const Str255& text) {
  if (Gathering()) {
    Gather(text.View(), true);
    return;
  }
  // A new text is most often not in the cache: every line of it is asked for at once, so
  // its misses overlap rather than come one after the other as the screen reaches them.
  const std::string_view view = text.View();
  for (std::size_t line = 64; line < view.size(); line += 64)
    __builtin_prefetch(view.data() + line);
  // One hand-on of what is gathered: the local screen's drawing gathers nothing more.
  FlushGatheredOutput();
  LocalWriteBytes(Bytes(view));
  if (!SessionInfo.Remote()) return;
  const BatchesSuspended suspended;
  SerialSendBytes(Bytes(text));
}

void DoorWriteChars(std::string_view characters) {
  if (!SessionInfo.Remote()) {
    LocalWriteBytes(Bytes(characters));
    return;
  }
  if (Gathered.depth > 0) {
    Gather(characters, false);
    return;
  }
  OutputBatch batch;
  Gather(characters, false);
}

void DoorWriteLn(const Str255& text) {
  if (Gathering()) {  // inside a batch already: the same steps, gathered straight away
    Gather(text.View(), true);
    if (!Gathered.bytes.empty() && !Gathered.attrKnown) FlushGatheredOutput();
    const std::uint8_t remembered = !Gathered.bytes.empty() ? Gathered.attr : CurrentAttr;
    const bool colours = SessionInfo.AnsiEnabled != 0;
    if (colours) GatherColour(0x07);
    Gather("\r\n", true);
    if (colours) GatherColour(remembered);
    return;
  }
  OutputBatch batch;
  DoorWrite(text);
  // The colour in force after the text: drawn, unless what is gathered tells it already.
  if (Gathering() && !Gathered.bytes.empty() && !Gathered.attrKnown) FlushGatheredOutput();
  const std::uint8_t remembered =
      Gathering() && !Gathered.bytes.empty() ? Gathered.attr : CurrentAttr;
  DoorSetColor(7, 0);  // the new line starts in light grey on black on both screens
  if (Gathering()) {
    Gather("\r\n", true);
  } else {
    LocalWrite("\r\n");
    if (SessionInfo.Remote()) RemoteWrite("\r\n");
  }
  DoorSetColor(static_cast<std::int16_t>(remembered & 15),
               static_cast<std::int16_t>(remembered >> 4));
}

namespace {

// Kept out of DoorSetColor, which a batch calls many times for every line.
[[gnu::noinline]] void SetColourAtOnce(std::int16_t foreground, std::int16_t background) {
  LocalSetColor(foreground, background);
  if (SessionInfo.Remote()) RemoteWrite(AnsiColorCode(Attribute(foreground, background)));
}

}  // namespace

void DoorSetColor(std::int16_t foreground, std::int16_t background) {
  if (!SessionInfo.AnsiEnabled) return;
  if (Gathering()) {
    GatherColour(static_cast<std::uint8_t>(Attribute(foreground, background)));
    return;
  }
  SetColourAtOnce(foreground, background);
}

std::int16_t CurrentForeground() {
  FlushGatheredOutput();
  return static_cast<std::int16_t>(CurrentAttr & 15);
}
std::int16_t CurrentBackground() {
  FlushGatheredOutput();
  return static_cast<std::int16_t>(CurrentAttr >> 4);
}

Str255 ClearScreenCode() {
  // ESC [2J leaves the cursor where it was on a VT-style terminal (a PC ANSI driver homes
  // it), so the home comes with it and every terminal starts the next text at the top left.
  return SessionInfo.AnsiEnabled ? Str255("\x1b[2J\x1b[H") : Str255('\x0c');
}

void DoorClearScreen() {
  DoorWrite(ClearScreenCode());
  FlushGatheredOutput();  // the status line is drawn on what the screen shows
  DrawStatusLine(false);
}

void DoorGotoXY(std::int16_t column, std::int16_t row) {
  if (!SessionInfo.AnsiEnabled) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void DoorBeep() {
  if (SessionInfo.Remote())
    RemoteWrite("\a");  // the caller hears it; the sysop does not
  else
    LocalWrite("\a");
}

std::uint8_t DoorReadKey() {
  FlushGatheredOutput();
  const BatchesSuspended suspended;
  for (;;) {
    StartWaitCycle();
    const bool remote = SessionInfo.Remote();
    if (remote) CarrierCheck();
    while (!KeyPressed() && !(remote && SerialCharReady())) {
      WatchCheck();
      // Every pass, not only when the wait began: a caller who hangs up at the menu must
      // not keep the node busy for three quiet minutes.
      if (remote) CarrierCheck();
      IdleUntilNextSecond();
    }
    if (!KeyPressed()) {
      if (const auto key = TakeCallerKey()) return *key;
      continue;  // a cursor or function key of the caller's terminal: no key of the door
    }
    const std::uint8_t key = HandleLocalKey();
    if (key != 0) return key;
    // A sysop key was acted on: a new wait cycle begins.
  }
}
