// Chat in the split layout: the screen and its colours, each side's place and colour, the
// word wrap, the half scroll, Backspace, the caller's Escape, and the screen given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/current_attr.h"
#include "platform/keyboard.h"
#include "sysop/chat_mode.h"
#include "sysop/local_keys.h"
#include "sysop/status_line.h"
#include "tests/unit/sysop/chat_fixture.h"

namespace {

// Runs whole chats on a virtual clock and checks what the split screen shows and what the caller
// is sent. A test queues F10, both parties' typing, callbacks that copy the screen in mid-chat,
// and usually an Escape to end it, all before it calls HandleLocalKey, which returns only when the
// chat is over. The copies are compared afterwards, as the old screen is back by then. The sysop
// types from row 1, the caller from row 12, and this divider of 32 + 13 + 35 = 80 columns fills
// row 11 between them.
const std::string Divider = std::string(32, '\xCD') + "[ Chat Mode ]" + std::string(35, '\xCD');

struct SplitChat : ChatFixture {
  // Chat from F10 with the sysop's keys from 1 s on; the screen's rows at 50 s, and
  // Escape at 60 s.
  std::vector<std::string> RowsAfter(std::string_view sysopKeys, int first, int last) {
    // Times count from here because the clock runs on between chats: a test may call this several
    // times, and fixed times would already have passed.
    const auto start = machine.clock.now;
    std::vector<std::string> rows;
    machine.keyboard.Extended(ScanCodes::F10);
    machine.keyboard.TypeAt(start + 1s, sysopKeys);
    At(start + 50s, [&] { rows = Rows(first, last); });
    machine.keyboard.TypeAt(start + 60s, "\x1b");
    EXPECT_EQ(HandleLocalKey(), 0);
    return rows;
  }
};

TEST_F(SplitChat, TheScreenSplitsAndEscapeGivesTheCallerTheirScreenBack) {
  Remote(9600, true);
  DrawStatusLine(true);
  DrawCallersScreen();
  // Taken after the last drawing and before F10, as this is the picture the chat has to give back.
  const std::vector<std::uint8_t> before = Cells();
  const CursorPosition cursor = Screen().Cursor();
  const std::string statusRow = RowText(24);
  std::vector<std::uint8_t> during;
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(1s, "Yo");
  Caller().TypeAt(2s, "Hey");
  // The sides take turns, so each has to return to where it stopped: the sysop to column 3 of row
  // 1, the caller to column 4 of row 12.
  machine.keyboard.TypeAt(3s, "!");
  Caller().TypeAt(4s, "?");
  At(5s, [&] {
    during = Cells();
    EXPECT_TRUE(SessionInfo.ChatActive);
  });
  machine.keyboard.TypeAt(6s, "\x1b");
  // Everything sent up to here is drawing, so only bytes after this offset belong to the chat.
  std::size_t sentBefore = Sent().size();
  EXPECT_EQ(HandleLocalKey(), 0);

  // The last argument picks the character (0) or the attribute (1) of the cell.
  const auto cellAt = [&during](int column, int row, int byte) {
    return during[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + byte)];
  };
  std::string row11;
  for (int column = 1; column <= 80; ++column) row11 += static_cast<char>(cellAt(column, 11, 0));
  EXPECT_EQ(row11, Divider);
  EXPECT_EQ(cellAt(1, 11, 1), 0x0E);
  EXPECT_EQ(cellAt(33, 11, 1), 0x0E);
  // Column 33 holds the opening bracket and column 45 the closing one, both in the divider's
  // colour; the title between them has its own.
  EXPECT_EQ(cellAt(34, 11, 1), 0x0A);
  EXPECT_EQ(cellAt(45, 11, 1), 0x0E);
  EXPECT_EQ(cellAt(1, 1, 0), 'Y');
  EXPECT_EQ(cellAt(3, 1, 0), '!');
  EXPECT_EQ(cellAt(1, 1, 1), 0x0F);
  EXPECT_EQ(cellAt(1, 12, 0), 'H');
  EXPECT_EQ(cellAt(4, 12, 0), '?');
  EXPECT_EQ(cellAt(1, 12, 1), 0x0B);
  EXPECT_EQ(cellAt(1, 2, 0), ' ');
  EXPECT_EQ(cellAt(20, 23, 0), ' ');

  // Each change of side sets its colour and place once.
  const std::string sent = Sent().substr(sentBefore);
  // Bold 37 on 40 is the attribute 0x0F checked above, bold 36 on 40 is 0x0B. Within a run of one
  // side's letters no position is sent.
  EXPECT_NE(sent.find("\x1b[0;1;37;40m\x1b[1;1HYo"
                      "\x1b[0;1;36;40m\x1b[12;1HHey"
                      "\x1b[0;1;37;40m\x1b[1;3H!"
                      "\x1b[0;1;36;40m\x1b[12;4H?"),
            std::string::npos);
  EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << "ANSI on: no need to ask";

  EXPECT_EQ(Repainted(Cells()), Repainted(before));
  EXPECT_EQ(Screen().Cursor(), cursor);
  // The colour of the last text drawn before the chat, 35 on 40, so later output goes on in the
  // caller's colour.
  EXPECT_EQ(CurrentAttr, 0x05);
  EXPECT_EQ(RowText(24), statusRow);
  EXPECT_FALSE(SessionInfo.ChatActive);
}

struct WrapCase {
  const char* name;
  std::string typed;
  std::vector<std::string> rows;  // rows 1 to 3 afterwards
};

TEST_F(SplitChat, WordsWrapAtTheRowsEnd) {
  const std::string a73(73, 'a'), b79(79, 'b'), c78(78, 'c');
  // Column 79 is the last one filled. In the first case 73 letters, a blank and "hello" fill it,
  // so the "!" is the 80th character and takes "hello" along to row 2, where the x follows.
  const WrapCase cases[] = {
      {"the last word moves with the letter", a73 + " hello!x", {a73, "hello!x", ""}},
      {"a row without a blank breaks at column 79", b79 + "cd", {b79, "cd", ""}},
      {"a blank at column 79 starts the next row", c78 + " z", {c78, "z", ""}},
      {"a blank at column 80 starts the next row", b79 + " z", {b79, "z", ""}},
      {"a blank at column 1 is a word's start",
       " " + std::string(78, 'd') + "e",
       {"", std::string(78, 'd') + "e", ""}},
      {"Enter starts the next row", "ab\rcd", {"ab", "cd", ""}},
  };
  for (const WrapCase& c : cases) {
    Screen().ClearWindow(0x07);
    EXPECT_EQ(RowsAfter(c.typed, 1, 3), c.rows) << c.name;
  }
}

struct CarryCase {
  const char* name;
  std::string line;  // the 79 characters of the full row
  char c;
  int erased;  // backspace, blank, backspace triples sent
  std::string carried;
  bool lineEnd;  // the word was broken with a line end
};

TEST_F(SplitChat, WrapChatWordErasesTheLastWordAndCarriesIt) {
  Remote(9600, true);
  const std::string a39(39, 'a'), b39(39, 'b'), w79(79, 'w');
  // Each line is exactly 79 characters, and the count runs from the last blank to the end: with
  // the blank at column 40 that is 79 - 40 + 1 = 40 triples. The blank is erased but not carried,
  // so 39 letters and the typed one go on.
  const CarryCase cases[] = {
      {"a blank at 40 erases columns 40-79", a39 + " " + b39, 'x', 40, b39 + "x", false},
      {"a blank at 79 erases it alone", std::string(78, 'a') + " ", 'x', 1, "x", false},
      {"a blank at 1 carries the rest", " " + std::string(78, 'b'), 'x', 79,
       std::string(78, 'b') + "x", false},
      {"no blank breaks the word", w79, 'x', 0, "x", true},
      {"a typed blank carries nothing", a39 + " " + b39, ' ', 0, "", false},
  };
  for (const CarryCase& c : cases) {
    const std::size_t before = Sent().size();
    // Starts with old text to show that the result is replaced, even where nothing is carried.
    Str255 carried("stale");
    WrapChatWord(c.line, carried, static_cast<std::uint8_t>(c.c));
    std::string expected;
    for (int i = 0; i < c.erased; ++i) expected += "\b \b";
    // Without a blank nothing can be moved, so the full row stays and only the typed letter goes
    // to the next one.
    if (c.lineEnd) expected += "\x1b[0;37;40m\r\n\x1b[0;37;40m";
    EXPECT_EQ(Sent().substr(before), expected) << c.name;
    EXPECT_EQ(carried.View(), c.carried) << c.name;
  }
}

TEST_F(SplitChat, ABlankAtColumn79OnlyMovesToTheNextRow) {
  Remote(9600, true);
  const std::size_t before = Sent().size();
  RowsAfter(std::string(78, 'c') + " z", 1, 2);
  // The new position follows the 78th letter directly: the blank is neither sent nor erased, and
  // the z opens row 2.
  EXPECT_NE(Sent().find(std::string(78, 'c') + "\x1b[2;1Hz", before), std::string::npos);
}

TEST_F(SplitChat, TheSysopsHalfScrollsItsLastFourRowsToTheTop) {
  std::string typed;
  for (int n = 1; n <= 10; ++n) typed += "line" + std::to_string(n) + "\r";
  typed += "next";
  const std::vector<std::string> expected = {"line7", "line8", "line9", "line10", "next", "",
                                             "",      "",      "",      "",       Divider};
  std::vector<std::uint8_t> cells;
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(1s, typed);
  std::vector<std::string> rows;
  At(50s, [&] {
    rows = Rows(1, 11);
    cells = Cells();
  });
  machine.keyboard.TypeAt(60s, "\x1b");
  HandleLocalKey();
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(cells[1], 0x0F) << "the moved rows are white";
}

TEST_F(SplitChat, TheCallersHalfScrollsAlone) {
  Remote(9600, true);
  std::string typed;
  for (int n = 1; n <= 10; ++n) typed += "c" + std::to_string(n) + "\r";
  typed += "n";
  machine.keyboard.Extended(ScanCodes::F10);
  // Stands in the sysop's half before the caller types, to show that the other half's scroll does
  // not touch it.
  machine.keyboard.TypeAt(1s, "top");
  Caller().TypeAt(2s, typed);
  std::vector<std::string> rows;
  std::uint8_t attr = 0;
  At(50s, [&] {
    rows = Rows(1, 22);
    attr = machine.AttrAt(1, 12);
  });
  machine.keyboard.TypeAt(60s, "\x1b");
  HandleLocalKey();
  std::vector<std::string> expected(22, "");
  expected[0] = "top";
  expected[10] = Divider;
  // The index is the row less one, so this is row 12, the first of the caller's half.
  expected[11] = "c7";
  expected[12] = "c8";
  expected[13] = "c9";
  expected[14] = "c10";
  expected[15] = "n";
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(attr, 0x0B);
}

TEST_F(SplitChat, BackspaceAtColumn1DoesNothing) {
  Remote(9600, true);
  std::size_t sentBefore = Sent().size();
  // The first two backspaces come at column 1 and do nothing; the last one erases the b.
  EXPECT_EQ(RowsAfter("\b\bab\b", 1, 1), std::vector<std::string>{"a"});
  const std::string sent = Sent().substr(sentBefore);
  // The letters follow the position directly, so the two early backspaces sent nothing to the
  // caller either.
  EXPECT_NE(sent.find("\x1b[1;1Hab\b \b"), std::string::npos);
}

TEST_F(SplitChat, TheCallersEscapeIsAnOrdinaryByteAndAFormFeedIsDropped) {
  Remote(9600, true);
  machine.keyboard.Extended(ScanCodes::F10);
  // The literal is split because a hex escape takes in every hex digit after it: joined up, the b
  // would become part of the form feed's escape.
  Caller().TypeAt(1s,
                  "a\x1b\x0c"
                  "b");
  bool stillChatting = false;
  // Looks well after the caller's Escape and before the sysop's, so the flag tells which of the
  // two ends the chat.
  At(10s, [&] { stillChatting = SessionInfo.ChatActive; });
  machine.keyboard.TypeAt(20s, "\x1b");
  const std::size_t sentBefore = Sent().size();
  HandleLocalKey();
  EXPECT_TRUE(stillChatting);
  EXPECT_NE(Sent().find("\x1b[12;1Ha\x1b"
                        "b",
                        sentBefore),
            std::string::npos);
}

TEST_F(SplitChat, F10DuringChatIsRefusedWhileOtherSysopKeysAct) {
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(1s, "x");
  machine.keyboard.Extended(ScanCodes::F10, 2s);
  machine.keyboard.Extended(ScanCodes::F7, 2s);
  // Lands next to the x only if the second F10 left both the screen and the typing place alone.
  machine.keyboard.TypeAt(3s, "y");
  std::vector<std::string> rows;
  At(10s, [&] { rows = Rows(1, 1); });
  machine.keyboard.TypeAt(20s, "\x1b");
  HandleLocalKey();
  EXPECT_EQ(rows, std::vector<std::string>{"xy"}) << "no second chat cleared the screen";
  EXPECT_EQ(SessionInfo.MinutesLeft, 65);
  // The refused F10 was taken from the queue too; left there, it could open another chat later.
  EXPECT_TRUE(machine.keyboard.Empty());
}

TEST_F(SplitChat, AHangupWhileNobodyTypesEndsTheDoorWithTheCarrierMessage) {
  Remote(9600, true);
  machine.keyboard.Extended(ScanCodes::F10);
  // No Escape is queued, so only the lost carrier can end this chat.
  Caller().HangUpAt(30s);
  // Run gives -1 when the call returns normally, so 0 here means that the door was stopped with
  // exit code 0.
  EXPECT_EQ(Run([] { HandleLocalKey(); }), 0);
  EXPECT_LT(machine.clock.now, 32s);
  EXPECT_EQ(RowText(22), "Loss of Carrier Detected!  Returning to BBS!");
}

}  // namespace
