// The prompt texts of SKARNV.OVR as coded texts: in colour on an ANSI terminal, clean
// plain text without one, the bell only where the sysop switched it on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/prompt_texts.h"
#include "base/session.h"
#include "base/settings.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

// Shows the prompt texts one at a time on a fake local screen and checks the result for stray
// codes, width, colours and bells. The fixture copies the texts into a temporary directory and
// loads them before each test. Tests then set the session and the bell, and pass a call to Shown,
// which returns the 23 rows as one string.
struct PromptColours : ::testing::Test {
  TemporaryDirectory dir;
  FakeMachine machine;
  void SetUp() override {
    CopyPromptTexts(dir);
    SessionInfo.UserName = "Maximiliana-Josefine Berg";
    SessionInfo.FirstName = "Maximiliana-Josefine";  // 20 letters, the longest the texts allow for
    Screen().SetWindow({1, 1, 80, 23});
    LoadPromptTexts();
  }
  std::string Shown(const std::function<void()>& show) {
    // Cleared before the text and not after it, so a test can still read rows and attributes once
    // Shown has returned.
    Screen().ClearWindow(0x07);
    show();
    std::string text;
    for (int row = 1; row <= 23; ++row) text += machine.Row(row) + "\n";
    return text;
  }
  // Every text the module writes, the key-waiting one included.
  std::vector<std::function<void()>> AllTexts() {
    std::vector<std::function<void()>> all;
    for (int n = 1; n <= 44; ++n) all.push_back([n] { ShowPrompt(Str255(std::to_string(n))); });
    all.push_back([] { BeginPrompts(); });
    all.push_back([] { EndPrompts(); });
    all.push_back([this] {
      // The key must be waiting before FinishMessage runs, because nothing else would end its
      // wait.
      machine.keyboard.Type("x");
      FinishMessage();
    });
    return all;
  }
};

}  // namespace

TEST_F(PromptColours, WithoutAnsiOrBellEveryTextIsCleanAndFits) {
  SessionInfo.AnsiEnabled = false;
  Settings.BellEnabled = "N";
  int n = 0;
  for (const auto& show : AllTexts()) {
    // Numbers the text in a failure report: 1 to 44 are the prompts, 45 is BeginPrompts, 46
    // EndPrompts and 47 FinishMessage.
    SCOPED_TRACE(++n);
    const std::uint32_t bells = machine.screen.Bells();
    const std::string shown = Shown(show);
    EXPECT_EQ(shown.find('`'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // A blank last column shows that no line filled the row, even with the 20-letter name in it.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(machine.CharAt(80, row), ' ') << shown;
    EXPECT_EQ(machine.screen.Bells(), bells);
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 80; ++column) ASSERT_EQ(machine.AttrAt(column, row), 0x07);
  }
}

TEST_F(PromptColours, TextsAreColouredAndGreetByFirstName) {
  const std::string welcome = Shown([] { ShowPrompt("23"); });
  EXPECT_NE(welcome.find("Welcome to the BBS list, Maximiliana-Josefine."), std::string::npos);
  EXPECT_EQ(machine.AttrAt(1, 2), 0x03);   // cyan text
  // "Welcome to the BBS list, " takes 25 columns, so the name begins in column 26.
  EXPECT_EQ(machine.AttrAt(26, 2), 0x0F);  // the name in white
  Shown([] { ShowPrompt("32"); });
  EXPECT_EQ(machine.Row(1), "There is no entry with that number.");
  EXPECT_EQ(machine.AttrAt(1, 1), 0x0C);  // a refusal in light red
}

// The code `UF alone would not do here: it shows itself for an empty name and writes nothing for a
// blank one.
TEST_F(PromptColours, ACallerWithoutFirstNameIsCalledCaller) {
  for (const char* first : {"", "  "}) {
    SessionInfo.FirstName = first;
    const std::string shown = Shown([] { ShowPrompt("23"); });
    EXPECT_NE(shown.find("Welcome to the BBS list, caller."), std::string::npos) << shown;
  }
}

TEST_F(PromptColours, RefusalsRingOnlyWithTheBellOn) {
  for (const char* bell : {"Y", "N"}) {
    SCOPED_TRACE(bell);
    Settings.BellEnabled = bell;
    const std::uint32_t bells = machine.screen.Bells();
    const std::string shown = Shown([] { ShowPrompt("1"); });
    EXPECT_EQ(machine.screen.Bells() - bells, bell[0] == 'Y' ? 1u : 0u);
    // With the bell off, BU is no code and would be written out with its backquote, so this also
    // checks that none is left in the text.
    EXPECT_EQ(shown.find('`'), std::string::npos) << shown;
  }
}
