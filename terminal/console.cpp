// Console output to the local interpreter and, in a remote session, to the caller; and
// DoorReadKey, the one place where the door waits for input.
#include "terminal/console.h"

#include <algorithm>
#include <array>
#include <exception>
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

// A write for both screens joins what is gathered; whole: drawn whole before it is sent.
void Gather(std::string_view bytes, bool whole) {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) {
    g.drawn = 0;
    g.attrKnown = Interpreter.AnsiSequence.empty();
    g.attr = CurrentAttr;
  }
  g.bytes += bytes;
  if (whole && bytes.size() > 1)
    g.wholes.push_back({g.bytes.size() - bytes.size(), g.bytes.size()});
  if (bytes.find('\x1b') != std::string_view::npos) g.attrKnown = false;
}

void GatherColour(std::uint8_t attr) {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) {
    g.drawn = 0;
    g.attrKnown = Interpreter.AnsiSequence.empty();
  }
  const std::string_view code = ColourCodeOf(attr);
  g.bytes += code;
  g.wholes.push_back({g.bytes.size() - code.size(), g.bytes.size(), attr});
  g.attr = attr;  // the interpreter maps the sequence back to this attribute
}

// The local screen draws the gathered bytes up to the given end. A colour sequence met while
// the interpreter is between sequences sets the attribute it names without being parsed.
void DrawGatheredTo(const std::string& bytes, const std::vector<GatheredOutput::Whole>& wholes,
                    std::size_t& colour, std::size_t& drawn, std::size_t end) {
  while (drawn < end) {
    while (colour < wholes.size() && (wholes[colour].colour < 0 || wholes[colour].end <= drawn))
      ++colour;
    const bool atColour = colour < wholes.size() && wholes[colour].start == drawn &&
                          wholes[colour].end <= end && Interpreter.AnsiSequence.empty();
    if (atColour) {
      CurrentAttr = static_cast<std::uint8_t>(wholes[colour].colour);
      drawn = wholes[colour].end;
      continue;
    }
    const std::size_t stop = colour < wholes.size() && wholes[colour].start > drawn
                                 ? std::min(end, wholes[colour].start)
                                 : end;
    LocalWriteBytes(Bytes(std::string_view(bytes).substr(drawn, stop - drawn)));
    drawn = stop;
  }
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

void FlushGatheredOutput() {
  GatheredOutput& g = Gathered;
  if (g.bytes.empty()) return;
  // Taken out first: a wait of the line may end the door, and the last words it writes
  // then go out at once, not after what is still gathered. The buffers come back after.
  std::string bytes;
  std::vector<GatheredOutput::Whole> wholes;
  bytes.swap(g.bytes);
  wholes.swap(g.wholes);
  std::size_t drawn = g.drawn;
  const BatchesSuspended suspended;
  const std::span<const std::uint8_t> all = Bytes(std::string_view(bytes));
  std::size_t sent = 0, next = 0, colour = 0;
  for (;;) {
    sent += SerialSendReady(all.subspan(sent));
    if (sent == all.size()) break;
    // This byte has to wait for the line: first the local screen shows the write it
    // belongs to, as it would have before that write was sent.
    while (next < wholes.size() && wholes[next].end <= sent) ++next;
    const bool inWhole = next < wholes.size() && wholes[next].start <= sent;
    DrawGatheredTo(bytes, wholes, colour, drawn, inWhole ? wholes[next].end : sent + 1);
    sent += SerialSendWaiting(all.subspan(sent));
  }
  DrawGatheredTo(bytes, wholes, colour, drawn, bytes.size());
  if (g.bytes.empty()) {
    bytes.clear();
    wholes.clear();
    g.bytes.swap(bytes);
    g.wholes.swap(wholes);
  }
}

// Only the outermost batch notes how many exceptions are in flight: asking costs.
OutputBatch::OutputBatch() : unwinding_(Gathered.depth++ == 0 ? std::uncaught_exceptions() : -1) {}

// It may throw: the door can stop in a wait for the line while the batch goes out.
OutputBatch::~OutputBatch() noexcept(false) {
  if (--Gathered.depth > 0) return;
  // A door that stops mid-text never reached what was gathered after the stop.
  if (std::uncaught_exceptions() > unwinding_) {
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
  LocalWrite(text);
  if (SessionInfo.Remote()) RemoteWrite(text);
}

void DoorWriteChars(std::string_view characters) {
  if (!SessionInfo.Remote()) {
    LocalWriteBytes(Bytes(characters));
    return;
  }
  OutputBatch batch;
  Gather(characters, false);
}

void DoorWriteLn(const Str255& text) {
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

void DoorSetColor(std::int16_t foreground, std::int16_t background) {
  if (!SessionInfo.AnsiEnabled) return;
  const auto attr = static_cast<std::uint8_t>(Attribute(foreground, background));
  if (Gathering()) {
    GatherColour(attr);
    return;
  }
  LocalSetColor(foreground, background);
  if (SessionInfo.Remote()) RemoteWrite(AnsiColorCode(attr));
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
