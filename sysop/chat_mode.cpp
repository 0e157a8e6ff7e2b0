// F10: chat from its start to the sysop's Escape, and the caller's screen given back.
#include "sysop/chat_mode.h"

#include <chrono>

#include "base/session.h"
#include "platform/machine.h"
#include "sysop/chat_layouts.h"
#include "sysop/node_listing.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/terminal_probes.h"

void ChatMode() {
  SessionInfo.ChatActive = true;
  Chat.Mark = SecondOfDay();
  Chat.Cursor = Screen().Cursor();
  Chat.Foreground = CurrentForeground();
  Chat.Background = CurrentBackground();
  SaveScreenRect(1, 1, ScreenColumns, ScreenRows, Chat.ChatScreen);
  (void)SysopConsoleLeft();  // only a console that goes away from now on ends the chat

  const bool split = SessionInfo.AnsiEnabled || DetectAnsi();
  // A terminal that answers the probe although ANSI is off takes the split layout with ANSI
  // on, so that both screens stay alike; ANSI goes off again once the screen is given back.
  const bool ansiForChat = split && !SessionInfo.AnsiEnabled;
  if (ansiForChat) SessionInfo.AnsiEnabled = true;
  if (split)
    RunSplitLayout();
  else
    RunLineLayout();

  SessionInfo.ChatActive = false;
  if (!split) {
    DoorWriteLn("");
    DoorWriteLn("Chat mode ended..........");
    Delay(std::chrono::milliseconds(1000));
  }
  RepaintScreen(Chat.ChatScreen, Chat.Cursor.column, Chat.Cursor.row, Chat.Foreground,
                Chat.Background);
  if (ansiForChat) SessionInfo.AnsiEnabled = false;
}

void WaitForEitherParty() {
  Clock& clock = SystemClock();
  clock.IdleUntil(clock.Monotonic() + std::chrono::milliseconds(1000));
}
