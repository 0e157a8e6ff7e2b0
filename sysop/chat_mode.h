// Chat between the sysop and the caller (F10): a split screen when the caller's terminal
// takes ANSI, else a plain line-by-line conversation; Escape gives the caller back the
// screen they had. Holds the chat's saved screen, its row buffer and each side's place.
#pragma once

#include <array>
#include <cstdint>

#include "base/strings.h"
#include "platform/screen.h"
#include "sysop/screen_rect.h"

enum class ChatSide { Neither, Sysop, Caller };

struct ChatPlace {
  int column = 1, row = 1;
};

struct ChatState {
  ScreenImage ChatScreen{};                      // the whole local screen when chat began
  std::array<std::uint8_t, 4 * 160> ChatRows{};  // up to four saved rows
  std::int32_t Mark = 0;                         // second of the day of the last minute tick
  CursorPosition Cursor;                         // where the cursor stood when chat began
  std::int16_t Foreground = 7, Background = 0;
  // The split layout: where each side types, and which side the screens are set for.
  ChatPlace Sysop{1, 1};
  ChatPlace Caller{1, 12};
  ChatSide Current = ChatSide::Neither;
};

inline ChatState Chat;

void ChatMode();
// Scrolls the split layout's half: the sysop's for colour 15, else the caller's.
void ScrollChatHalf(std::int16_t colour);
// With the cursor after column 79 of a full row: erases the row's last word when it has a
// blank and gives what moves to the next row, with the character, in carried.
void WrapChatWord(const Str255& line, Str255& carried, std::uint8_t c);
// One character of the line layout, its word moved to the next line at the right edge.
void LineChatPutChar(std::uint8_t c);
