// Console output on the local side: the colour sequence, the line end with its colour
// reset, clearing, cursor moves, and ANSI switched off.
#include "terminal/console.h"

#include <gtest/gtest.h>

#include "base/current_attr.h"
#include "base/session.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

// Checks console calls from both ends: the sequences they produce, and what those do to a fake
// screen or send to a caller. The local tests write through the Door calls, then read characters,
// attributes and the cursor back from the fake machine. The remote tests open COM1 first and
// compare the whole byte stream at the end, so order matters there as much as content. Both
// fixtures limit the window to rows 1 to 23.
TEST(AnsiColorCode, NamesBothColoursAndTheBlinkAndBrightBits) {
  struct Case {
    std::uint16_t attr;
    std::string_view code;
  };
  // The low nibble is the foreground and the high one the background: 1Eh gives bright 33 on 44,
  // and bit 7 gives the 5 for blink. 163h must come out like 63h, because bits above the low byte
  // are ignored.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},   {0x1E, "\x1b[0;1;33;44m"}, {0x8C, "\x1b[0;5;1;31;40m"},
      {0x70, "\x1b[0;30;47m"},   {0x00, "\x1b[0;30;40m"},   {0xFF, "\x1b[0;5;1;37;47m"},
      {0x19, "\x1b[0;1;34;44m"}, {0x42, "\x1b[0;32;41m"},   {0x163, "\x1b[0;36;43m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiColorCode(c.attr).View(), c.code) << c.attr;
}

namespace {
struct LocalConsole : ::testing::Test {
  FakeMachine machine;
  void SetUp() override { Screen().SetWindow({1, 1, 80, 23}); }
};
}  // namespace

TEST_F(LocalConsole, EveryColourComesBackThroughTheInterpreter) {
  for (int attr = 0; attr < 256; ++attr) {
    DoorSetColor(static_cast<std::int16_t>(attr & 15), static_cast<std::int16_t>(attr >> 4));
    EXPECT_EQ(CurrentAttr, attr);
  }
}

TEST_F(LocalConsole, TheLineEndResetsTheColourAroundIt) {
  DoorSetColor(12, 8);  // 8Ch: bright red, blinking
  DoorWriteLn("X");
  EXPECT_EQ(machine.AttrAt(1, 1), 0x8C);
  EXPECT_EQ(CurrentAttr, 0x8C);
  DoorWrite("Y");
  // The line end went out in light grey, so Y shows 8Ch only if the colour was put back after it.
  EXPECT_EQ(machine.CharAt(1, 2), 'Y');
  EXPECT_EQ(machine.AttrAt(1, 2), 0x8C);
}

TEST_F(LocalConsole, ScrolledInLinesStartInLightGrey) {
  DoorSetColor(14, 1);
  // The first 22 line ends bring the cursor to row 23; the last one scrolls. Column 40 lies beyond
  // the text, so it shows the blank fill.
  for (int i = 0; i < 23; ++i) DoorWriteLn("line");
  EXPECT_EQ(machine.AttrAt(40, 23), 0x07);
}

TEST_F(LocalConsole, WithAnsiOffNoColourAndNoMoveButAFormFeedClears) {
  SessionInfo.AnsiEnabled = false;
  DoorWrite("abc");
  DoorSetColor(14, 1);
  DoorGotoXY(10, 10);
  EXPECT_EQ(CurrentAttr, 0x07);
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{4, 1}));
  DoorClearScreen();
  EXPECT_EQ(machine.Row(1), "");
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{1, 1}));
}

TEST_F(LocalConsole, GotoIsRowThenColumnAndTheBellIsLocalInALocalSession) {
  DoorGotoXY(5, 10);
  // Column comes first in the call and row first in the sequence; unequal numbers expose a swap.
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{5, 10}));
  DoorBeep();
  EXPECT_EQ(machine.screen.Bells(), 1u);
  DoorWrite("");
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{5, 10}));
}

namespace {
// A caller on COM1: what the caller receives, byte for byte, once the port is closed.
struct RemoteConsole : ::testing::Test {
  FakeMachine machine;
  FakeLine line{machine, 1};
  void SetUp() override {
    Screen().SetWindow({1, 1, 80, 23});
    SessionInfo.BaudRate = 2400;
    SerialOpen(1);
    SerialConfigure(2400, 8, 0, 1);
  }
  // Call this last: closing pushes out held-back bytes, and nothing can be sent afterwards.
  std::string Sent() {
    SerialClose();
    return line.caller.sent;
  }
};
}  // namespace

TEST_F(RemoteConsole, TheCallerGetsTheSameSequencesAsTheLocalScreen) {
  DoorSetColor(14, 1);
  DoorWriteLn("X");
  DoorGotoXY(1, 23);
  DoorSetColor(12, 8);
  DoorWriteLn("");
  DoorClearScreen();
  DoorWrite("");
  DoorBeep();
  EXPECT_EQ(Sent(),
            "\x1b[0;1;33;44m"
            "X\x1b[0;37;40m\r\n\x1b[0;1;33;44m"  // the colour around the line end
            "\x1b[23;1H"
            "\x1b[0;5;1;31;40m"
            "\x1b[0;37;40m\r\n\x1b[0;5;1;31;40m"  // blink given back
            "\x1b[2J\x1b[H"  // home too: a VT-style terminal keeps the cursor where it was
            "\a");
  EXPECT_EQ(machine.screen.Bells(), 0u) << "the caller's bell is not sounded locally";
}

TEST_F(RemoteConsole, WithAnsiOffOnlyTextLineEndsAndAFormFeedGoOut) {
  SessionInfo.AnsiEnabled = false;
  DoorSetColor(14, 1);
  DoorGotoXY(1, 23);
  DoorWriteLn("X");
  DoorClearScreen();
  EXPECT_EQ(Sent(), "X\r\n\f");
}
