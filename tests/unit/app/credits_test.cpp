// The credits screen: logged first, its lines and colours on the local screen, the bytes
// the caller receives with and without ANSI, then the closing message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/operations.h"
#include "app/prompt_texts.h"
#include "base/build_info.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "terminal/serial.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"

namespace {

const std::string Rule(53, '\xC4');

// The compiler of this build, as the credits name it.
std::string CompilerLine() {
  const std::string compiler =
      std::string(CompilerName) + " C++ compiler v" + std::string(CompilerVersion);
  return "Skarnvik v2.0 is built with the " + compiler + ",";
}

// Rows 1 to 12 as the screen shows them, the first one blank.
std::vector<std::string> CreditsRows() {
  return {"",
          "About Skarnvik v2.0",
          Rule,
          "Skarnvik v2.0",
          "Written by the Skarnvik developers and its contributors.",
          "Members Of Ulvmark Technologies",
          "",
          CompilerLine(),
          "the Skarnvik door library v1.0,",
          "and Ulvmark Technologies' text-code unit v1.0.",
          "Thanks for calling, from all of us at Ulvmark Technologies.",
          ""};
}

struct Credits : ::testing::Test {
  TemporaryDirectory dir;
  FakeMachine machine;
  void SetUp() override {
    CopyPromptTexts(dir);
    SessionInfo.FirstName = "Ann";
    Screen().SetWindow({1, 1, 80, 23});
    LoadPromptTexts();
    machine.keyboard.Type("x");  // for the closing message
  }
};

}  // namespace

TEST_F(Credits, LinesAndColoursOnTheLocalScreen) {
  ShowCredits();
  const std::vector<std::string> rows = CreditsRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(machine.Row(static_cast<int>(i + 1)), rows[i]) << "row " << i + 1;
  EXPECT_NE(machine.Row(14).find("Press any key"), std::string::npos) << "the closing message";
  EXPECT_TRUE(machine.keyboard.Empty());

  // "About": white, light cyan, then cyan; "2.0": light cyan digits around a light blue point.
  const std::uint8_t title[] = {0x0F, 0x0B, 0x03, 0x03, 0x03, 0x03, 0x0F, 0x0B, 0x03};
  for (int column = 1; column <= 9; ++column)
    EXPECT_EQ(machine.AttrAt(column, 2), title[column - 1]) << "column " << column;
  EXPECT_EQ(machine.AttrAt(17, 2), 0x0B);
  EXPECT_EQ(machine.AttrAt(18, 2), 0x09);
  EXPECT_EQ(machine.AttrAt(19, 2), 0x0B);
  for (int column = 1; column <= 53; ++column) ASSERT_EQ(machine.AttrAt(column, 3), 0x09);
  // The sentence's commas and full stops in light blue.
  for (int row : {8, 9, 10, 11}) {
    const int last = static_cast<int>(machine.Row(row).size());
    EXPECT_EQ(machine.AttrAt(last, row), 0x09) << "row " << row;
  }
}

// Each line as runs of text in one colour: the name pattern (white, light cyan, then cyan
// for the rest of the word and what follows), the version pattern, the light blue endings.
TEST_F(Credits, NameAndVersionPatternsOnTheLines) {
  struct Run {
    std::string_view text;
    std::uint8_t attr;
  };
  constexpr std::uint8_t W = 0x0F, L = 0x0B, C = 0x03, B = 0x09;
  const std::vector<std::pair<int, std::vector<Run>>> lines = {
      {4, {{"S", W}, {"k", L}, {"arnvik v", C}, {"2", L}, {".", B}, {"0", L}}},
      {5,
       {{"W", W},
        {"r", L},
        {"itten by the ", C},
        {"Skarnvik developers", L},
        {" and its ", C},
        {"contributors", L},
        {".", B}}},
      {6, {{"M", W}, {"e", L}, {"mbers Of ", C}, {"U", W}, {"l", L}, {"vmark Technologies", C}}},
      {9,
       {{"the ", C},
        {"S", W},
        {"k", L},
        {"arnvik door library v", C},
        {"1", L},
        {".", B},
        {"0", L},
        {",", B}}},
      {10,
       {{"and ", C},
        {"U", W},
        {"l", L},
        {"vmark Technologies' text-code unit v", C},
        {"1", L},
        {".", B},
        {"0", L},
        {".", B}}},
      {11,
       {{"T", W},
        {"h", L},
        {"anks for calling, from all of us at ", C},
        {"U", W},
        {"l", L},
        {"vmark Technologies", C},
        {".", B}}},
  };
  ShowCredits();
  for (const auto& [row, runs] : lines) {
    SCOPED_TRACE(row);
    std::string text;
    int column = 1;
    for (const Run& run : runs) {
      text += run.text;
      for (std::size_t i = 0; i < run.text.size(); ++i, ++column)
        EXPECT_EQ(machine.AttrAt(column, row), run.attr) << "column " << column;
    }
    EXPECT_EQ(machine.Row(row), text);
  }
}

TEST_F(Credits, LogsBeforeWritingAnything) {
  ShowCredits();
  EXPECT_EQ(dir.Read("SKARNV.LOG"), " Read About Screen.\r\n");

  Screen().ClearWindow(0x07);
  machine.files.FailNth(FaultyFiles::Operation::Open,
                        machine.files.Calls(FaultyFiles::Operation::Open) + 1,
                        DosErrors::AccessDenied);
  EXPECT_THROW(ShowCredits(), DoorStopped);
  std::string shown;
  for (int row = 1; row <= 23; ++row) shown += machine.Row(row);
  EXPECT_EQ(shown.find("About"), std::string::npos) << shown;
}

// The bytes on the line: with ANSI each line ends in the reset colour and comes back in
// the code colour; without it only the text and the line ends go.
TEST_F(Credits, BytesSentWithAndWithoutAnsi) {
  FakeLine line(machine);
  SessionInfo.IrqNumber = 4;
  SessionInfo.BaudRate = 38400;
  SerialOpen(1);

  ShowCredits();
  machine.clock.Pause(1ms);
  const std::string rule = "\x1b[0;1;34;40m" + Rule + "\x1b[0;37;40m\r\n\x1b[0;1;34;40m";
  EXPECT_NE(line.caller.sent.find(rule), std::string::npos);
  EXPECT_EQ(line.caller.sent.find('`'), std::string::npos);

  line.caller.sent.clear();
  SessionInfo.AnsiEnabled = false;
  machine.keyboard.Type("x");
  ShowCredits();
  machine.clock.Pause(1ms);
  std::string plain;
  for (const std::string& row : CreditsRows()) plain += row + "\r\n";
  EXPECT_EQ(line.caller.sent.substr(0, plain.size()), plain);
  EXPECT_EQ(line.caller.sent.find('\x1b'), std::string::npos);
  SerialClose();
}

// From the menu: A shows the screen once, a key goes back to the menu, Q ends the visit.
TEST(CreditsVisit, TheMenusAShowsTheCredits) {
  DoorVisit visit;
  visit.machine.keyboard.Type(
      "Ada Lovelace\r"
      "a"
      "x"
      "q");
  EXPECT_EQ(visit.Run(), 0);
  const auto log = visit.LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], " Read About Screen.");
  const std::string screen = visit.ScreenText();
  EXPECT_NE(screen.find("Members Of Ulvmark Technologies\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press any key to continue..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Your choice, Ada: Q\n"), std::string::npos) << screen;
}
