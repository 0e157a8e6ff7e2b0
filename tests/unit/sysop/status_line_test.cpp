// The status area and the session clock: texts at their columns in both modes, the clock
// across midnight, and the main window's cursor, colour and cursor shape left as they were.
#include "sysop/status_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/current_attr.h"
#include "base/session.h"
#include "sysop/screen_rect.h"
#include "terminal/ansi_interpreter.h"
#include "tests/unit/sysop/status_fixture.h"

namespace {

// Sets the session fields and the fake clock, draws the status area and reads rows 24 and 25 back
// from the fake screen. DrawStatusLine(true) blanks the rows first, while DrawStatusLine(false)
// writes over what is there. The numbers shown come from ElapsedMinutes and MinutesRemaining,
// which are also tested by themselves. Drawing borrows the screen from the caller's text, so other
// tests check that the window, cursor, colour and cursor shape are right afterwards. The cursor
// shape is kept in StatusLine.SavedCursorShape, which HideCursor and RestoreCursor share.
TEST_F(StatusFixture, NormalModeRightAfterStartUp) {
  DrawStatusLine(true);
  EXPECT_EQ(machine.Row(24),
            Compose({{2, "John Smith "}, {34, "Skarnvik v2.0"}, {66, "Time On  :   0"}}));
  EXPECT_EQ(machine.Row(25), Compose({{2, "Security Level: 100"},
                                      {33, "[HOME] For Help"},
                                      {52, "(LOCAL)"},
                                      {66, "Time Left : 60"}}));
  // Blank cells count too: both rows are black on light grey over their full width. ASSERT stops
  // at the first wrong cell instead of reporting up to 160.
  for (int row = 24; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(machine.AttrAt(column, row), 0x70) << column << "," << row;
}

TEST_F(StatusFixture, ConnectionAndNumbersTakeTheirColumns) {
  struct Case {
    std::int32_t baud;
    std::int16_t level, minutesLeft;
    int elapsedSeconds;
    // Only the texts listed are compared, each at its column; the rest of the row is not checked.
    std::vector<Text> row24, row25;
  };
  // A label at column 66 takes eleven columns and leaves four for the number, so 32767 shows as
  // 3276. In the case before it, 1000 minutes and 59 seconds round down to 1000, and 2000 - 1000
  // leaves 1000. That clock also passes midnight, from 10:00 to 02:40.
  const Case cases[] = {
      {2400,
       10,
       45,
       0,
       {{66, "Time On  :   0"}},
       {{2, "Security Level: 10"}, {52, "(2400)"}, {66, "Time Left : 45"}}},
      {14400,
       -5,
       1000,
       0,
       {{66, "Time On  :   0"}},
       {{2, "Security Level: -5"}, {52, "(14400)"}, {66, "Time Left :1000"}}},
      {115200,
       32767,
       60,
       0,
       {{66, "Time On  :   0"}},
       {{2, "Security Level: 32767"}, {51, "(115200)"}, {66, "Time Left : 60"}}},
      // Time taken beyond what was left shows its minus sign.
      {0, 100, 2, 5 * 60, {{66, "Time On  :   5"}}, {{52, "(LOCAL)"}, {66, "Time Left : -3"}}},
      // Four digits reach column 80 without wrapping or scrolling the status rows; a fifth is cut.
      {0,
       100,
       2000,
       1000 * 60 + 59,
       {{2, "John Smith"}, {66, "Time On  : 1000"}},
       {{52, "(LOCAL)"}, {66, "Time Left :1000"}}},
      {0,
       100,
       32767,
       0,
       {{2, "John Smith"}, {66, "Time On  :   0"}},
       {{2, "Security Level: 100"}, {66, "Time Left :3276"}}},
  };
  for (const Case& c : cases) {
    SessionInfo.BaudRate = c.baud;
    SessionInfo.SecurityLevel = c.level;
    SessionInfo.MinutesLeft = c.minutesLeft;
    // The clock goes back to the session's start for each case, as the case before may have
    // advanced it.
    machine.clock.SetTime(10, 0, 0);
    machine.clock.Advance(std::chrono::seconds(c.elapsedSeconds));
    DrawStatusLine(true);
    for (const Text& text : c.row24)
      EXPECT_EQ(TextAt(text.first, 24, text.second.size()), text.second) << c.baud;
    for (const Text& text : c.row25)
      EXPECT_EQ(TextAt(text.first, 25, text.second.size()), text.second) << c.baud;
    // Connection texts start at column 52, but a rate of six digits makes the text eight
    // characters long and moves it one column left.
    EXPECT_EQ(machine.CharAt(51, 25), c.baud >= 100000 ? '(' : ' ') << c.baud;
  }
}

TEST(SessionClock, ElapsedMinutesRoundDownAndCrossMidnight) {
  struct Case {
    TimeHms start;
    int hour, minute, second;
    std::int16_t elapsed;
  };
  // 23:58:30 is second 86310 of the day, so midnight is 86400 - 86310 = 90 seconds later, which
  // rounds down to one minute. Equal times give 0, not a whole day.
  const Case cases[] = {
      {{10, 0, 0}, 10, 0, 59, 0}, {{10, 0, 0}, 10, 1, 0, 1},      {{23, 58, 30}, 23, 59, 29, 0},
      {{23, 58, 30}, 0, 0, 0, 1}, {{23, 58, 30}, 1, 58, 30, 120}, {{0, 0, 0}, 23, 59, 59, 1439},
      {{12, 0, 0}, 12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // There is no fixture here, so each case makes its own machine for the clock that
    // ElapsedMinutes reads.
    FakeMachine machine;
    SessionInfo.SessionStart = c.start;
    machine.clock.SetTime(c.hour, c.minute, c.second, 99);  // hundredths do not count
    EXPECT_EQ(ElapsedMinutes(), c.elapsed) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(SessionClock, MinutesRemainingStaysWithin16Bits) {
  struct Case {
    std::int16_t minutesLeft;
    int elapsedMinutes;
    std::int16_t remaining;
  };
  // Time used up goes below zero, as 60 - 61 gives -1, but not below 16 bits: -32760 - 10 would be
  // -32770 and is held at -32768.
  const Case cases[] = {
      {60, 0, 60},          {60, 61, -1},        {3, 0, 3}, {32767, 0, 32767},
      {-32768, 0, -32768},  {-32768, 1, -32768},  // would wrap to 32767: a whole day for the caller
      {-32760, 10, -32768},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    SessionInfo.SessionStart = {8, 0, 0};
    machine.clock.SetTime(8, 0, 0);
    machine.clock.Advance(std::chrono::minutes(c.elapsedMinutes));
    SessionInfo.MinutesLeft = c.minutesLeft;
    EXPECT_EQ(MinutesRemaining(), c.remaining) << c.minutesLeft << " - " << c.elapsedMinutes;
  }
}

TEST_F(StatusFixture, MainWindowCursorAndColourAreKept) {
  // Leaves the cursor in the middle of a word, in yellow on blue (0x1E), so that a draw which
  // moved it or changed the colour would show.
  Write("\x1b[1;33;44mHello\r\n  wor");
  const CursorPosition before = Screen().Cursor();
  DrawStatusLine(true);
  EXPECT_EQ(Screen().CurrentWindow(), (Window{1, 1, 80, 23}));
  EXPECT_EQ(Screen().Cursor(), before);
  EXPECT_EQ(CurrentAttr, 0x1E);
  // The rest of the word lands beside its start only if the cursor was really put back.
  Write("ld");
  EXPECT_EQ(machine.Row(2), "  world");
  EXPECT_EQ(machine.AttrAt(5, 2), 0x1E);
  // The main window ends at row 23, so a clear inside it cannot reach rows 24 and 25.
  Write("\x1b[2J");  // the caller's clear leaves the status area alone
  EXPECT_EQ(machine.Row(25).substr(0, 20), " Security Level: 100");
}

TEST_F(StatusFixture, HelpModeAfterFullRedrawAndOverwriteInPlace) {
  DrawStatusLine(true);
  SessionInfo.HelpLineShown = true;
  // The normal texts are still on the rows here; the clear must remove them, since the help texts
  // do not cover them all.
  DrawStatusLine(true);
  const std::string help24 =
      Compose({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}});
  const std::string help25 = Compose({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}});
  EXPECT_EQ(machine.Row(24), help24);
  EXPECT_EQ(machine.Row(25), help25);

  // Without a clear the normal texts go over the help texts; nothing else is blanked.
  SessionInfo.HelpLineShown = false;
  DrawStatusLine(false);
  // Compose writes in order as the draw does, so later texts lie over earlier ones. "John Smith "
  // with its trailing blank covers "[F6] Take 5" and leaves " Minutes" standing, and the "[" of
  // "[F9]" stays at column 65.
  EXPECT_EQ(machine.Row(24), Compose({{2, "[F6] Take 5 Minutes"},
                                      {30, "[ALT]+[D] Drop To DOS"},
                                      {65, "[F9] Quit Door"},
                                      {2, "John Smith "},
                                      {34, "Skarnvik v2.0"},
                                      {66, "Time On  :   0"}}));
  EXPECT_EQ(machine.Row(25), Compose({{2, "[F7] Give 5 Minutes"},
                                      {30, "[F10] Chat Mode"},
                                      {2, "Security Level: 100"},
                                      {33, "[HOME] For Help"},
                                      {52, "(LOCAL)"},
                                      {66, "Time Left : 60"}}));
}

TEST_F(StatusFixture, TooLongATitleFollowsTheName) {
  SessionInfo.ProgramName = std::string(80, 'P');
  // The name ends at column 12, so 68 letters fill columns 13 to 80. The time is written
  // afterwards over columns 66 to 79, which leaves one P at column 80.
  DrawStatusLine(true);
  // The centred column is below 1, so the title goes on from the name, cut at column 80.
  EXPECT_EQ(machine.Row(24),
            Compose({{2, "John Smith "}, {13, std::string(68, 'P')}, {66, "Time On  :   0"}}));
  EXPECT_EQ(machine.Row(25), Compose({{2, "Security Level: 100"},
                                      {33, "[HOME] For Help"},
                                      {52, "(LOCAL)"},
                                      {66, "Time Left : 60"}}));
  // The title reaches the last column, and the window must still be given back.
  EXPECT_EQ(Screen().CurrentWindow(), (Window{1, 1, 80, 23}));
}

TEST_F(StatusFixture, DisabledStatusLineChangesNothing) {
  Write("text");
  SessionInfo.StatusLineEnabled = false;
  // Cells() is a view of the live screen, so a copy is needed to compare with later.
  const std::vector<std::uint8_t> cells(Screen().Cells().begin(), Screen().Cells().end());
  // A window and cursor unlike the usual ones, so that a draw which merely put the standard window
  // back would be noticed.
  Screen().SetWindow({5, 5, 20, 10});
  Screen().MoveCursor({3, 2});
  DrawStatusLine(true);
  EXPECT_EQ(std::vector<std::uint8_t>(Screen().Cells().begin(), Screen().Cells().end()), cells);
  EXPECT_EQ(Screen().CurrentWindow(), (Window{5, 5, 20, 10}));
  EXPECT_EQ(Screen().Cursor(), (CursorPosition{3, 2}));
  EXPECT_EQ(Screen().CursorShape(), 0x0607);
  // 0xFFFF is what the field holds until a shape has been read, so the cursor was not even hidden.
  EXPECT_EQ(StatusLine.SavedCursorShape, 0xFFFF);
}

TEST_F(StatusFixture, CursorHiddenWhileDrawingAndGivenBack) {
  // Must exist before the draw, as it takes the place of the machine's screen; its destructor
  // gives the fake's own screen back.
  ShapeWatch watch(machine);
  DrawStatusLine(true);
  // With nothing recorded the loop below would pass without checking anything.
  ASSERT_FALSE(watch.shapesWhileDrawing.empty());
  for (std::uint16_t shape : watch.shapesWhileDrawing) EXPECT_EQ(shape, CursorHidden);
  EXPECT_EQ(Screen().CursorShape(), 0x0607);
  EXPECT_EQ(StatusLine.SavedCursorShape, 0x0607);

  // The shape is read once: what the screen shows later is not taken as the one to give back.
  machine.screen.SetCursorShape(0x0D0E);
  HideCursor();
  EXPECT_EQ(Screen().CursorShape(), CursorHidden);
  RestoreCursor();
  EXPECT_EQ(Screen().CursorShape(), 0x0607);
}

// Every wait draws the area; a draw that would write the same texts over themselves is left
// out, and one after anything else wrote the status rows, the window or the cursor shape is not.
TEST_F(StatusFixture, ADrawAfterTheRowsOrTheirSurroundingsChangedDrawsAgain) {
  const std::string row24 =
      Compose({{2, "John Smith "}, {34, "Skarnvik v2.0"}, {66, "Time On  :   0"}});
  struct Case {
    std::string_view name;
    std::function<void()> change;
  };
  // Covers all 25 rows, two bytes a cell, so putting it back also wipes the status area.
  std::vector<std::uint8_t> blank;  // blanks in light grey, as a cleared screen holds
  for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell)
    blank.insert(blank.end(), {' ', 0x07});
  const Case cases[] = {
      {"nothing", [] {}},
      {"a screen image put back over them", [&] { RestoreScreenRect(1, 1, 80, 25, blank); }},
      {"the rows cleared in a window that reaches them",
       [] {
         Screen().SetWindow({1, 1, 80, 25});
         Screen().ClearWindow(0x07);
       }},
      {"the cursor shape changed", [] { Screen().SetCursorShape(0x0D0E); }},
      {"a minute gone by", [this] { machine.clock.Advance(std::chrono::minutes(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.clock.SetTime(10, 0, 0);
    // A full draw gives each case the same start. The change follows, and then a draw without a
    // clear, which is the one that may be left out.
    DrawStatusLine(true);
    c.change();
    DrawStatusLine(false);
    // One minute later both numbers move: Time On becomes 1 and Time Left becomes 60 - 1 = 59.
    const bool later = c.name == "a minute gone by";
    EXPECT_EQ(machine.Row(24),
              later ? Compose({{2, "John Smith "}, {34, "Skarnvik v2.0"}, {66, "Time On  :   1"}})
                    : row24);
    EXPECT_EQ(TextAt(66, 25, 14), later ? "Time Left : 59" : "Time Left : 60");
    // Holds even where only the shape changed: the texts are the same then, but the draw must
    // still run to put 0x0607 back.
    EXPECT_EQ(Screen().CursorShape(), 0x0607);
    // The draw sets the main window rather than returning the one it found: the case that widened
    // it to row 25 ends at row 23 too.
    EXPECT_EQ(Screen().CurrentWindow(), (Window{1, 1, 80, 23}));
  }
}

// With no HideCursor before it there is no saved shape. RestoreCursor has to read the current one
// first, or it would set the cursor to the unread value.
TEST(CursorShape, RestoreBeforeAnyHideReadsTheShapeFirst) {
  FakeMachine machine;
  machine.screen.SetCursorShape(0x0B0C);
  RestoreCursor();
  EXPECT_EQ(StatusLine.SavedCursorShape, 0x0B0C);
  EXPECT_EQ(Screen().CursorShape(), 0x0B0C);
}

}  // namespace
