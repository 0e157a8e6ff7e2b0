// The split layout of chat: the sysop types in white on rows 1-10, the caller in light cyan
// on rows 12-21, a titled divider between them; each half wraps its words and scrolls alone.
#include <cstdint>

#include "base/session.h"
#include "platform/machine.h"
#include "sysop/chat_layouts.h"
#include "sysop/chat_mode.h"
#include "sysop/node_listing.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"

namespace {

constexpr std::uint8_t Enter = 13, Backspace = 8, Escape = 27, FormFeed = 12, Blank = ' ';
constexpr std::int16_t SysopColour = 15, CallerColour = 11;
constexpr int LastColumn = 80;  // stays empty: a side writes at most 79 characters a row

struct Half {
  ChatSide side;
  std::int16_t colour;
  int limit;        // the row a new line may not reach without scrolling
  int afterScroll;  // the row typing goes on at after a scroll
};
constexpr Half SysopHalf{ChatSide::Sysop, SysopColour, 11, 5};
constexpr Half CallerHalf{ChatSide::Caller, CallerColour, 22, 16};

ChatPlace& PlaceOf(const Half& half) {
  return half.side == ChatSide::Sysop ? Chat.Sysop : Chat.Caller;
}

void GotoPlace(const ChatPlace& place) {
  DoorGotoXY(static_cast<std::int16_t>(place.column), static_cast<std::int16_t>(place.row));
}

void DrawSplitScreen() {
  // The one clear of both screens that the console uses, so both land alike.
  DoorClearScreen();
  DoorGotoXY(1, 11);
  DoorSetColor(14, 0);
  for (int column = 1; column <= ScreenColumns; ++column) DoorWrite(Str255('\xCD'));
  DoorGotoXY(33, 11);
  DoorWrite("[");
  DoorSetColor(10, 0);
  DoorWrite(" Chat Mode ");
  DoorSetColor(14, 0);
  DoorWrite("]");
  DoorGotoXY(1, 1);
  DoorSetColor(SysopColour, 0);
}

void NewLine(const Half& half) {
  ChatPlace& place = PlaceOf(half);
  ++place.row;
  place.column = 1;
  if (place.row == half.limit) {
    ScrollChatHalf(half.colour);
    place.row = half.afterScroll;
  }
  GotoPlace(place);
}

void WrapAtRowEnd(const Half& half, std::uint8_t c) {
  ChatPlace& place = PlaceOf(half);
  SaveScreenRect(1, place.row, ScreenColumns, place.row, Chat.ChatRows);
  Str255 line;
  for (int column = 1; column < LastColumn; ++column)
    line += static_cast<char>(Chat.ChatRows[static_cast<std::size_t>(column - 1) * 2]);
  Str255 carried;
  WrapChatWord(line, carried, c);
  NewLine(half);
  DoorWrite(carried);
  place.column = static_cast<int>(carried.Length()) + 1;
}

// Gives true when the sysop's Escape ends the chat.
bool TreatChar(const Half& half, std::uint8_t c) {
  if (c == FormFeed || (c == 0 && half.side == ChatSide::Sysop)) return false;
  ChatPlace& place = PlaceOf(half);
  if (Chat.Current != half.side) {
    DoorSetColor(half.colour, 0);
    GotoPlace(place);
    Chat.Current = half.side;
  }
  if (c == Escape && half.side == ChatSide::Sysop) return true;  // the caller's is a byte
  if (c == Enter || (c == Blank && place.column == LastColumn - 1)) {
    NewLine(half);
  } else if (c == Backspace) {
    if (place.column != 1) {
      DoorWrite("\b \b");
      --place.column;
    }
  } else if (place.column < LastColumn) {
    DoorWrite(Str255(static_cast<char>(c)));
    ++place.column;
  } else {
    WrapAtRowEnd(half, c);
  }
  return false;
}

}  // namespace

void RunSplitLayout() {
  Chat.Sysop = {1, 1};
  Chat.Caller = {1, 12};
  Chat.Current = ChatSide::Neither;
  DrawSplitScreen();
  const bool remote = SessionInfo.Remote();
  for (;;) {
    // Sysop keys act inside DoorReadKey; what it gives back after one is the sysop's.
    if (KeyPressed()) {
      if (TreatChar(SysopHalf, DoorReadKey())) return;
    } else if (remote && SerialCharReady()) {
      if (TreatChar(CallerHalf, DoorReadKey())) return;
    } else {
      // A caller who hangs up while nobody types is met at once, as DoorReadKey meets it.
      if (remote) CarrierCheck();
      CheckHostEvent();
      // The sysop's console went away: the chat ends as the sysop's Escape would end it.
      if (SysopConsoleLeft()) return;
      WaitForEitherParty();
    }
  }
}

void WrapChatWord(const Str255& line, Str255& carried, std::uint8_t c) {
  carried = Str255();
  if (c == Blank) return;  // the new row starts empty
  std::size_t blank = 0;   // position from 1 of the last blank, 0 for none
  for (std::size_t i = line.Length(); i >= 1; --i)
    if (line[i - 1] == Blank) {
      blank = i;
      break;
    }
  if (blank == 0) {
    DoorWriteLn("");  // no word to move: it is broken where it stands
    carried = Str255(static_cast<char>(c));
    return;
  }
  for (std::size_t i = blank; i < LastColumn; ++i) DoorWrite("\b \b");
  carried = Str255(line.View().substr(blank));
  carried += static_cast<char>(c);
}

void ScrollChatHalf(std::int16_t colour) {
  const bool sysop = colour == SysopColour;
  const int top = sysop ? 1 : 12, firstKept = sysop ? 7 : 18;
  SaveScreenRect(1, firstKept, ScreenColumns, firstKept + 3, Chat.ChatRows);
  DoorGotoXY(1, static_cast<std::int16_t>(top));
  for (int row = 0; row < 10; ++row) DoorWriteLn("\x1b[K");
  DoorGotoXY(1, static_cast<std::int16_t>(top));
  DoorSetColor(colour, 0);
  // The characters alone: the four rows take the half's colour.
  for (std::size_t cell = 0; cell < Chat.ChatRows.size(); cell += 2)
    DoorWrite(Str255(static_cast<char>(Chat.ChatRows[cell])));
}
