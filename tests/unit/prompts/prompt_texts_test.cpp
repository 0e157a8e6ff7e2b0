// The texts of SKARNV.OVR, loaded as the door loads them: every number has a text, and no
// line reaches column 80 (a line of 80 and a line end show differently on DOS-style and
// VT-style terminals).
#include "app/prompt_texts.h"

#include <gtest/gtest.h>

#include "base/session.h"
#include "base/settings.h"
#include "terminal/console.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"
#include "text/coded_pieces.h"
#include "text/coded_text.h"

namespace {

struct Prompts : ::testing::Test {
  TemporaryDirectory dir;
  FakeMachine machine;
  void SetUp() override {
    CopyPromptTexts(dir);
    SessionInfo.UserName = "Bartholomew Featherstonehaugh";
    SessionInfo.FirstName = "Bartholomew";
    SessionInfo.BbsName = "The Longest Named Bulletin Board In The County";
    SessionInfo.SysopName = "Sysop";
    Settings.TextSetting = "A sysop's own words";
    Screen().SetWindow({1, 1, 80, 23});
    LoadPromptTexts();
  }
  // Clears the screen, runs the text and tells whether anything reached column 80.
  bool ReachesColumn80(const std::function<void()>& show) {
    Screen().ClearWindow(0x07);
    show();
    for (int row = 1; row <= 23; ++row)
      if (machine.CharAt(80, row) != ' ') return true;
    return false;
  }
  std::string Shown(const std::function<void()>& show) {
    Screen().ClearWindow(0x07);
    show();
    std::string text;
    for (int row = 1; row <= 23; ++row) text += machine.Row(row);
    return text;
  }
};

}  // namespace

TEST_F(Prompts, EveryNumberHasATextThatFits79Columns) {
  for (int n = 1; n <= 44; ++n) {
    const Str255 number(std::to_string(n));
    EXPECT_FALSE(Shown([&] { ShowPrompt(number); }).empty()) << n;
    EXPECT_FALSE(ReachesColumn80([&] { ShowPrompt(number); })) << n;
  }
  EXPECT_FALSE(ReachesColumn80([] { BeginPrompts(); }));
  EXPECT_FALSE(ReachesColumn80([] { EndPrompts(); }));
}

TEST_F(Prompts, UnknownNumbersShowNothing) {
  for (const char* number : {"0", "99", "", "x", "01"})
    EXPECT_EQ(Shown([&] { ShowPrompt(number); }), "") << number;
}

TEST_F(Prompts, FinishMessageWaitsForAKey) {
  machine.keyboard.TypeAt(5s, "x");
  FinishMessage();
  EXPECT_TRUE(machine.keyboard.Empty());
  EXPECT_GE(machine.clock.now, 5s);
}

TEST_F(Prompts, ALongCodedTextIsNeverCutInsideACode) {
  // The same text written in two ways must show the same: in pieces of the door's string
  // length, and split by hand where no code is near.
  for (const std::string tail : {"``x", "`9x", "```9x", "`!`%x"}) {
    for (std::size_t plain = 250; plain <= 256; ++plain) {
      const std::string text = std::string(plain, 'a') + tail + " end";
      const std::string pieces = Shown([&] { WriteCodedPieces(text, false); });
      const std::string byHand = Shown([&] {
        WriteCoded(Str255(text.substr(0, 100)));
        WriteCoded(Str255(text.substr(100)));
      });
      EXPECT_EQ(pieces, byHand) << tail << " after " << plain;
    }
  }
}
