// Console output to the local interpreter and, in a remote session, to the caller; and
// DoorReadKey, the one place where the door waits for input.
#include "terminal/console.h"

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

std::span<const std::uint8_t> Bytes(const Str255& text) {
  const std::string_view view = text.View();
  return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

// Sleeps until input arrives or the next second of the clock begins.
void IdleUntilNextSecond() {
  Clock& clock = SystemClock();
  const TimeOfDay now = clock.Now();
  const auto rest = std::chrono::milliseconds(1000 - now.hundredths * 10);
  clock.IdleUntil(clock.Monotonic() + rest);
}

}  // namespace

Str255 AnsiColorCode(std::uint16_t attr) {
  Str255 code("\x1b[0");
  if ((attr & 0x80) != 0) code += ";5";
  if ((attr & 0x08) != 0) code += ";1";
  code += ";3";
  code += static_cast<char>('0' + SwapColourOrder(static_cast<std::uint8_t>(attr)));
  code += ";4";
  code += static_cast<char>('0' + SwapColourOrder(static_cast<std::uint8_t>(attr >> 4)));
  code += "m";
  return code;
}

void LocalWrite(const Str255& text) { LocalWriteBytes(Bytes(text)); }

void RemoteWrite(const Str255& text) { SerialSendBytes(Bytes(text)); }

void LocalSetColor(std::int16_t foreground, std::int16_t background) {
  LocalWrite(AnsiColorCode(Attribute(foreground, background)));
}

void DoorWrite(const Str255& text) {
  LocalWrite(text);
  if (SessionInfo.Remote()) RemoteWrite(text);
}

void DoorWriteLn(const Str255& text) {
  DoorWrite(text);
  const std::uint8_t remembered = CurrentAttr;
  DoorSetColor(7, 0);  // the new line starts in light grey on black on both screens
  LocalWrite("\r\n");
  if (SessionInfo.Remote()) RemoteWrite("\r\n");
  DoorSetColor(static_cast<std::int16_t>(remembered & 15),
               static_cast<std::int16_t>(remembered >> 4));
}

void DoorSetColor(std::int16_t foreground, std::int16_t background) {
  if (!SessionInfo.AnsiEnabled) return;
  LocalSetColor(foreground, background);
  if (SessionInfo.Remote()) RemoteWrite(AnsiColorCode(Attribute(foreground, background)));
}

std::int16_t CurrentForeground() { return static_cast<std::int16_t>(CurrentAttr & 15); }
std::int16_t CurrentBackground() { return static_cast<std::int16_t>(CurrentAttr >> 4); }

Str255 ClearScreenCode() {
  // ESC [2J leaves the cursor where it was on a VT-style terminal (a PC ANSI driver homes
  // it), so the home comes with it and every terminal starts the next text at the top left.
  return SessionInfo.AnsiEnabled ? Str255("\x1b[2J\x1b[H") : Str255('\x0c');
}

void DoorClearScreen() {
  DoorWrite(ClearScreenCode());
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
