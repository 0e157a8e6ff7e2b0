// The line layout of chat, for a terminal without ANSI: both parties' characters follow each
// other line by line, the last word moved to the next line at the right edge.
#include <cstdint>

#include "base/day_seconds.h"
#include "base/session.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "sysop/chat_layouts.h"
#include "sysop/chat_mode.h"
#include "sysop/local_keys.h"
#include "sysop/node_listing.h"
#include "sysop/status_line.h"
#include "terminal/caller_keys.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"

namespace {

constexpr std::uint8_t Enter = 13, Backspace = 8, Escape = 27, Blank = ' ';

// The status line's minute, without the quiet minutes or the time limit of DoorReadKey.
void MinuteTick() {
  if (SecondsSince(Chat.Mark, SecondOfDay()) > 60) {
    DrawStatusLine(false);
    Chat.Mark = SecondOfDay();
  }
}

void TreatChar(std::uint8_t c) {
  if (c == Enter) {
    DoorWriteLn("");
    DoorWriteLn("");
  } else if (c == Blank || c == Backspace) {
    DoorWrite(Str255(static_cast<char>(c)));
  } else {
    LineChatPutChar(c);
  }
}

}  // namespace

void RunLineLayout() {
  DoorWriteLn("");
  DoorWriteLn("Chat mode entered..........");
  DoorWriteLn("");
  const bool remote = SessionInfo.Remote();
  for (;;) {
    if (remote && !SerialCarrier())
      StopDoor(0, "carrier lost");  // no message: nobody is there to read it
    MinuteTick();
    CheckHostEvent();
    bool idle = true;
    if (KeyPressed()) {
      idle = false;
      const std::uint8_t key = HandleLocalKey();  // 0: a sysop key, already acted on
      if (key == Escape) return;
      if (key != 0) TreatChar(key);
    }
    if (remote && SerialCharReady()) {
      idle = false;
      TreatChar(TakeCallerChar());  // the caller's Escape is an ordinary character
    }
    if (idle && SysopConsoleLeft()) return;  // as the sysop's Escape, when the console left
    if (idle) WaitForEitherParty();
  }
}

void LineChatPutChar(std::uint8_t c) {
  const CursorPosition cursor = Screen().Cursor();
  if (cursor.column != ScreenColumns) {
    DoorWrite(Str255(static_cast<char>(c)));
    return;
  }
  SaveScreenRect(1, cursor.row, ScreenColumns - 1, cursor.row, Chat.ChatRows);
  const auto charAt = [](int column) {
    return static_cast<char>(Chat.ChatRows[static_cast<std::size_t>(column - 1) * 2]);
  };
  int blank = 0;  // a blank in column 1 does not count
  for (int column = ScreenColumns - 1; column >= 2 && blank == 0; --column)
    if (charAt(column) == Blank) blank = column;
  if (blank != 0) {
    for (int i = blank + 1; i < ScreenColumns; ++i) DoorWrite("\b \b");
    DoorWriteLn(" ");
    for (int column = blank + 1; column < ScreenColumns; ++column)
      DoorWrite(Str255(charAt(column)));
  }
  DoorWrite(Str255(static_cast<char>(c)));
}
