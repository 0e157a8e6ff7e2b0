// Chat's layout as the caller's terminal answers, and chat in the line layout: its word
// wrap, the minute tick, Escape, the caller's Enter, and carrier loss.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/session.h"
#include "platform/keyboard.h"
#include "sysop/chat_mode.h"
#include "sysop/local_keys.h"
#include "tests/unit/sysop/chat_fixture.h"

namespace {

using namespace std::string_literals;

constexpr std::string_view Probe = "\x1b[6n\b \b\b \b\b \b\b \b";

using AnsiProbe = ChatFixture;

TEST_F(AnsiProbe, AnAnsweringTerminalGetsTheSplitLayoutWithAnsiForTheChatOnly) {
  Remote(9600, false);
  Write("Plain screen");
  Caller().TypeAt(100ms, "\x1b[1;13R");
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(5s, "hi");
  machine.keyboard.TypeAt(6s, "\x1b");
  bool ansiDuring = false;
  std::vector<std::string> rows;
  At(5500ms, [&] {
    ansiDuring = SessionInfo.AnsiEnabled;
    rows = Rows(1, 1);
  });
  HandleLocalKey();
  EXPECT_TRUE(ansiDuring);
  EXPECT_EQ(rows, std::vector<std::string>{"hi"});
  EXPECT_FALSE(SessionInfo.AnsiEnabled);
  const std::string& sent = Sent();
  EXPECT_NE(sent.find("\x1b[11;33H["), std::string::npos) << "the split layout's places are sent";
  EXPECT_NE(sent.find("\x1b[0;1;37;40m\x1b[1;1Hhi"), std::string::npos);
  EXPECT_EQ(RowText(1), "Plain screen");
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{13, 1}));
}

struct LineChat : ChatFixture {
  // A caller at 2400 whose terminal does not answer: after F10, chat is in the line layout
  // from 3 s on.
  void SetUp() override {
    ChatFixture::SetUp();
    Remote(2400, false);
  }
};

TEST_F(LineChat, BothPartiesTypeLineByLineAndEscapeRepaints) {
  Write("Before chat");
  const std::vector<std::uint8_t> before = Cells();
  machine.keyboard.Extended(ScanCodes::F10);
  machine.keyboard.TypeAt(4s, "Hi there\r");
  Caller().TypeAt(5s, "hello\x1b!\b");
  std::vector<std::string> rows;
  At(10s, [&] { rows = Rows(1, 6); });
  machine.keyboard.TypeAt(11s, "\x1b");
  EXPECT_EQ(HandleLocalKey(), 0);
  // The probe erased four characters on both screens; the caller's Escape is a character.
  const std::vector<std::string> expected = {
      "Before", "Chat mode entered..........", "", "Hi there", "", "hello\x1b"};
  EXPECT_EQ(rows, expected);
  const std::string text = std::string(Probe) +
                           "\r\nChat mode entered..........\r\n\r\nHi there\r\n\r\nhello\x1b!\b"
                           "\r\nChat mode ended..........\r\n\x0c"
                           "Before chat ";
  EXPECT_TRUE(Sent().starts_with(text)) << "text and line ends only, then the repaint";
  ASSERT_FALSE(machine.clock.pauses.empty());
  EXPECT_EQ(machine.clock.pauses.back(), 1000ms);
  EXPECT_EQ(Repainted(Cells()), Repainted(before));
}

// The caller's Enter is one Enter in chat too, whether it came as CR, CR LF or CR NUL and
// whether its LF or NUL came in the same read or the next, on a raw line or a telnet line.
struct EnterInChat : LineChat, ::testing::WithParamInterface<bool> {};

TEST_P(EnterInChat, IsOneEnterHoweverItCame) {
  if (GetParam()) line->UseTelnetFilter();
  machine.keyboard.Extended(ScanCodes::F10);
  Caller().TypeAt(5s, "ab\r");
  Caller().TypeAt(5020ms, "\ncd\r\0ef\r\ngh\r"s);
  Caller().TypeAt(6s, "ij");
  machine.keyboard.TypeAt(8s, "\x1b");
  HandleLocalKey();
  EXPECT_NE(Sent().find("ab\r\n\r\ncd\r\n\r\nef\r\n\r\ngh\r\n\r\nij\r\n"), std::string::npos)
      << "two line ends for each Enter and nothing else";
}

INSTANTIATE_TEST_SUITE_P(Lines, EnterInChat, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Telnet" : "Raw"; });

TEST_F(LineChat, TheStatusLineTicksEachMinute) {
  machine.keyboard.Extended(ScanCodes::F10);
  std::string timeOn;
  At(125s, [&] { timeOn = TextAt(66, 24, 14); });
  machine.keyboard.TypeAt(130s, "\x1b");
  HandleLocalKey();
  EXPECT_EQ(timeOn, "Time On  :   2");
}

TEST_F(LineChat, CarrierLossEndsTheDoorWithoutAMessage) {
  machine.keyboard.Extended(ScanCodes::F10);
  Caller().HangUpAt(20s);
  EXPECT_EQ(Run([] { HandleLocalKey(); }), 0);
  EXPECT_LT(machine.clock.now, 22s);
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(RowText(row).find("Carrier"), std::string::npos) << row;
}

struct PutCase {
  const char* name;
  std::string row;  // written from column 1; 79 characters put the cursor in column 80
  std::vector<std::string> rows;
  CursorPosition cursor;
};

TEST_F(LineChat, ACharacterAtColumn80MovesTheLastWord) {
  const std::string x39(39, 'x'), y39(39, 'y'), w79(79, 'w');
  const PutCase cases[] = {
      {"a blank in column 40", x39 + " " + y39, {x39, y39 + "Z", ""}, {41, 2}},
      {"no blank: the screens wrap", w79, {w79 + "Z", "", ""}, {1, 2}},
      {"a blank in column 1 does not count",
       " " + std::string(78, 'v'),
       {" " + std::string(78, 'v') + "Z", "", ""},
       {1, 2}},
      {"a blank in column 79 moves no word",
       std::string(78, 'u') + " ",
       {std::string(78, 'u'), "", "Z"},
       {2, 3}},
      {"not at column 80: written", "abc", {"abcZ", "", ""}, {5, 1}},
  };
  for (const PutCase& c : cases) {
    Screen().ClearWindow(0x07);
    Write(c.row);
    LineChatPutChar('Z');
    EXPECT_EQ(Rows(1, 3), c.rows) << c.name;
    EXPECT_EQ(Screen().Cursor(), c.cursor) << c.name;
  }
}

}  // namespace
