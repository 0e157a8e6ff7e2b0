// Whole local visits on the fake machine: the logon, the menu, the lock-out, a missing
// overlay and configurations the door refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/session.h"
#include "base/stop.h"
#include "tests/support/door_visit.h"

namespace {

// compare cuts the range to the text's own length, so a text shorter than the wanted start comes
// out unequal instead of throwing.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

TEST(LocalVisit, LogonMenuAndQuit) {
  DoorVisit visit;
  // Both log lines carry the time, so the fake clock is set before the run. The one-digit hour and
  // minute make "09:05:07" a check of the leading zeros too.
  visit.machine.clock.date = {2026, 12, 22};
  visit.machine.clock.SetTime(9, 5, 7);
  // One bare Enter is still below the two in a row that leave the logon, so the door asks again.
  // The keys x, z and ! choose nothing in the menu, and q then quits.
  visit.machine.keyboard.Type(
      "\r"
      "Ada Lovelace\r"
      "xz!q");
  EXPECT_EQ(visit.Run(), 0);
  // The empty name is asked for again, without a message.
  EXPECT_EQ(visit.machine.console.output,
            "\xFE Local Logon\r\n"
            "\xFE Escape, or an empty line twice, leaves without a visit.\r\n"
            "\xFE Please enter your name: \r\n"
            "\xFE Please enter your name: Ada Lovelace\r\n");
  const auto log = visit.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Ada Lovelace Entered Skarnvik At 09:05:07 On 12/22/2026");
  // Only the start is compared, so whatever the line holds after the date is left open.
  EXPECT_TRUE(StartsWith(log[1], "Ada Lovelace Exited Skarnvik At 09:05:07 On 12/22/2026"));
  EXPECT_EQ(SessionInfo.FirstName.View(), "Ada");
  EXPECT_EQ(SessionInfo.SecurityLevel, 100);  // "/L" gives the sysop level
  EXPECT_EQ(SessionInfo.BaudRate, 0);
  // Only Q was echoed, in upper case; x, z and ! left no trace.
  const std::string screen = visit.ScreenText();
  EXPECT_NE(screen.find(": Q\n"), std::string::npos) << screen;
  // The search covers the whole screen text, so it holds only while nothing drawn there contains a
  // small x. A new menu text with one would fail here although no key was echoed.
  EXPECT_EQ(screen.find('x'), std::string::npos);
  EXPECT_EQ(screen.find('!'), std::string::npos);
  // The exit procedure cleared the status area and left the cursor at the start of row 24.
  EXPECT_EQ(visit.machine.Row(24), "");
  EXPECT_EQ(visit.machine.Row(25), "");
  EXPECT_EQ(visit.machine.screen.AbsoluteRow(), 24);
  EXPECT_EQ(visit.machine.screen.AbsoluteColumn(), 1);
}

TEST(LocalVisit, EscapeOrTwoEmptyLinesLeaveTheLogon) {
  struct Case {
    // prompts is what the console must show after the two heading lines, which are the same in
    // every case.
    std::string name, keys, prompts;
  };
  // In the third case "Ada" is typed but missing from the expected output, which shows that the
  // second empty line ended the logon. In the last, Backspace wipes the A with "\b \b", so the
  // Enter after it is the first empty line and the next one the second.
  const Case cases[] = {
      {"Escape at once", "\x1b", "\xFE Please enter your name: \r\n"},
      {"Escape after part of a name", "Ad\x1b", "\xFE Please enter your name: Ad\r\n"},
      {"two empty lines", "\r\rAda\r",
       "\xFE Please enter your name: \r\n\xFE Please enter your name: \r\n"},
      {"Backspace back to an empty line counts as empty", "A\b\r\r",
       "\xFE Please enter your name: A\b \b\r\n\xFE Please enter your name: \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorVisit visit;
    visit.machine.keyboard.Type(c.keys);
    EXPECT_EQ(visit.Run(), 0);
    EXPECT_EQ(visit.machine.console.output,
              "\xFE Local Logon\r\n"
              "\xFE Escape, or an empty line twice, leaves without a visit.\r\n" +
                  c.prompts);
    // The exit code is 0 for an ordinary quit as well, so the recorded reason is what tells this
    // end apart.
    EXPECT_EQ(DoorEnd.Reason, "the sysop left the local logon");
    EXPECT_FALSE(visit.dir.Has("SKARNV.LOG"));  // no visit began
    EXPECT_EQ(visit.machine.Row(24), "");       // the exit procedure ran
  }
}

TEST(LocalVisit, TheStatusAreaShowsTheCallerWhileTheMenuWaits) {
  DoorVisit visit;
  visit.machine.keyboard.Type("Grace Hopper\r");
  // Q comes only at 30 seconds, which leaves the menu idle long enough for the rows to be read at
  // 29.
  visit.machine.keyboard.TypeAt(30s, "Q");
  std::string row24, row25;
  // The callback is called as the clock looks for the next arrival. It only observes, and
  // returning nullopt adds no arrival of its own.
  visit.machine.clock.wait.JoinArrivals([&]() -> std::optional<std::chrono::milliseconds> {
    // The rows are copied once, at the first wait from 29 seconds on. Reading them after Run would
    // be too late, because the exit procedure clears the status area.
    if (visit.machine.clock.now >= 29s && row24.empty()) {
      row24 = visit.machine.Row(24);
      row25 = visit.machine.Row(25);
    }
    return std::nullopt;
  });
  EXPECT_EQ(visit.Run(), 0);
  EXPECT_NE(row24.find("Grace Hopper"), std::string::npos) << row24;
  EXPECT_NE(row24.find("Skarnvik v2.0"), std::string::npos) << row24;
  EXPECT_NE(row25.find("Security Level: 100"), std::string::npos) << row25;
  EXPECT_NE(row25.find("(LOCAL)"), std::string::npos) << row25;
}

TEST(LocalVisit, TheSysopsF9EndsTheDoorWithoutAnExitedLine) {
  DoorVisit visit;
  visit.machine.keyboard.Type("Ada\r");
  visit.machine.keyboard.Extended(67);  // F9
  EXPECT_EQ(visit.Run(), 0);
  const auto log = visit.LogLines();
  // The count is the point of the test: a quit with Q would have added an "Exited" line as the
  // second.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Entered"), std::string::npos);
}

TEST(LocalVisit, ALockedOutCallerLeavesThreeLogLines) {
  DoorVisit visit;
  // The name stands in capitals after a comment and an empty line, so a match shows that neither
  // line stops the search and that letter case does not matter.
  visit.dir.Write("SKARNV.TWT", "; not welcome\r\n\r\nADA LOVELACE\r\n");
  visit.machine.keyboard.Type(
      "Ada Lovelace\r"
      " ");
  EXPECT_EQ(visit.Run(), 0);
  const auto log = visit.LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find(" Entered Skarnvik At "), std::string::npos);
  EXPECT_EQ(log[1], " User Is Locked Out Of Skarnvik.");
  EXPECT_NE(log[2].find(" Exited Skarnvik At "), std::string::npos);
  EXPECT_TRUE(visit.machine.keyboard.Empty());  // the finishing key was read
}

TEST(LocalVisit, AMissingOverlayEndsWithTheTwoLinesAndEveryPlaceLooked) {
  DoorVisit visit;
  std::filesystem::remove(visit.dir.Path() / "SKARNV.OVR");
  // The colon at the end makes a second, empty PATH entry, which the door takes as the current
  // directory.
  visit.machine.host.environment["PATH"] = "/nonexistent:";
  visit.machine.keyboard.Type("Ada\r");
  EXPECT_EQ(visit.Run(), 0);
  const std::string& out = visit.machine.console.output;
  const std::string dir = std::filesystem::current_path().string();
  const std::string exe = visit.machine.modules.executableDirectory.value();
  // The places stand in the order of the search: current directory, the executable's directory,
  // the PATH entries from left to right, then lib/skarnvik. The current directory is therefore
  // listed twice.
  const std::string lines =
      "\a\xFE Overlay Error!\r\n\xFE Cannot Initialize Overlay File.\r\n"
      "\xFE SKARNV.OVR was looked for in:\r\n"
      "\xFE   " +
      dir +
      "/SKARNV.OVR: missing\r\n"
      "\xFE   " +
      exe +
      "/SKARNV.OVR: missing\r\n"
      "\xFE   /nonexistent/SKARNV.OVR: missing\r\n"
      "\xFE   " +
      dir +
      "/SKARNV.OVR: missing\r\n"  // the empty PATH entry
      "\xFE   " +
      visit.dir.Path().string() + "/lib/skarnvik/SKARNV.OVR: missing\r\n";
  // The logon has already written to the console, so the comparison starts where the error does.
  const std::size_t at = out.find("\a\xFE Overlay Error!");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_TRUE(out.substr(at).starts_with(lines)) << out.substr(at);
  // The reason names the same places on one line, parted by semicolons. Only the first three are
  // compared.
  EXPECT_TRUE(DoorEnd.Reason.starts_with(
      "start-up error: Overlay Error! Cannot Initialize Overlay File. SKARNV.OVR: " + dir +
      "/SKARNV.OVR missing; " + exe + "/SKARNV.OVR missing; /nonexistent/SKARNV.OVR missing"))
      << DoorEnd.Reason;
  // The overlay is looked for before the "Entered" line is written, so a failed start leaves no
  // log.
  EXPECT_FALSE(visit.dir.Has("SKARNV.LOG"));
}

TEST(LocalVisit, TheOverlayIsFoundOnThePath) {
  DoorVisit visit;
  std::filesystem::create_directory(visit.dir.Path() / "lib");
  // The overlay is moved, not copied, so that the search can succeed only at the second PATH
  // entry.
  std::filesystem::rename(visit.dir.Path() / "SKARNV.OVR", visit.dir.Path() / "lib" / "SKARNV.OVR");
  visit.machine.host.environment["PATH"] = "/nonexistent:" + (visit.dir.Path() / "lib").string();
  visit.machine.keyboard.Type("Ada\rQ");
  EXPECT_EQ(visit.Run(), 0);
  EXPECT_EQ(visit.LogLines().size(), 2u);
}

TEST(LocalVisit, ConfigurationsTheDoorRefuses) {
  struct Case {
    std::string name;
    std::vector<std::string> parameters;
    std::string config;  // empty: no file written
    std::string message;
  };
  // The keyword is put in capitals but not trimmed: "gap " is reported as 'GAP ' with its blank.
  // The two keyword cases leave out "/L", since a local logon does not check the keyword.
  const Case cases[] = {
      {"no parameter",
       {},
       "",
       "\a\a\xFE ERROR: Config file name not specified on command line!\r\n"},
      {"missing file",
       {"NOSUCH.CFG", "/L"},
       "",
       "\a\a\xFE ERROR: Unable to open file 'NOSUCH.CFG'!\r\n"},
      {"line 5 not a number",
       {"BAD.CFG", "/L"},
       "GAP\r\n.\r\nBBS\r\nSysop\r\nfast\r\n",
       "\a\a\xFE Error in configuration file 'BAD.CFG'!\r\n"},
      {"keyword with a blank",
       {"BAD.CFG"},
       "gap \r\n.\r\nBBS\r\nSysop\r\n0\r\n",
       "\a\a\xFE Error in configuration--invalid BBS type 'GAP '!\r\n"},
      {"unknown keyword",
       {"BAD.CFG", "3"},
       "Maximus\r\n.\r\nBBS\r\nSysop\r\n0\r\n",
       "\a\a\xFE Error in configuration--invalid BBS type 'MAXIMUS'!\r\n"},
  };
  for (const Case& c : cases) {
    DoorVisit visit;
    if (!c.config.empty()) visit.dir.Write("BAD.CFG", c.config);
    EXPECT_EQ(visit.Run(c.parameters), 0) << c.name;
    // The whole output is compared, so a refused configuration must not get as far as the logon
    // prompt.
    EXPECT_EQ(visit.machine.console.output, c.message) << c.name;
    EXPECT_FALSE(visit.dir.Has("SKARNV.LOG")) << c.name;
  }
}

TEST(LocalVisit, AConfigurationThatOpensButCannotBeReadIsAnErrorInIt) {
  // A failing Close counts as much as a failing Read: both give the message for a faulty
  // configuration, not the "Unable to open" one of a missing file.
  for (auto operation : {FaultyFiles::Operation::Read, FaultyFiles::Operation::Close}) {
    DoorVisit visit;
    visit.machine.files.FailNth(operation, 1, DosErrors::DiskRead);
    EXPECT_EQ(visit.Run(), 0);
    EXPECT_EQ(visit.machine.console.output,
              "\a\a\xFE Error in configuration file 'SKARNV.CFG'!\r\n");
  }
}

TEST(LocalVisit, AnInterruptLineAbove15IsRefusedAfterTheDropFile) {
  DoorVisit visit;
  visit.dir.Write("DOOR.SYS", "COM0:\r\n0\r\n");
  // 16 is the first value past the limit of 15.
  EXPECT_EQ(visit.Run({"SKARNV.CFG", "16"}), 0);
  EXPECT_EQ(visit.machine.console.output, "\a\a\xFE ERROR: Invalid Nonstandard IRQ!\r\n");
  // Console output adds up over runs, so it is emptied to let the last check see the second run
  // alone.
  visit.machine.console.output.clear();
  std::filesystem::remove(visit.dir.Path() / "DOOR.SYS");
  // The door keeps its state in globals, and this second run shares the DoorVisit of the first, so
  // the state is reset by hand in between.
  ResetDoorState();
  EXPECT_EQ(visit.Run({"SKARNV.CFG", "16"}), 0);  // the drop file's own error comes first
  EXPECT_EQ(visit.machine.console.output.find("IRQ"), std::string::npos);
}

TEST(LocalVisit, ALocalLogonDoesNotCheckTheKeyword) {
  DoorVisit visit;
  visit.dir.Write("SKARNV.CFG", ConfigText("NOSUCHBBS"));
  visit.machine.keyboard.Type("Ada\rq");
  // The switch works in lower case too. The two log lines show a full visit under a keyword that a
  // remote start would refuse.
  EXPECT_EQ(visit.Run({"SKARNV.CFG", "/l"}), 0);
  EXPECT_EQ(visit.LogLines().size(), 2u);
}

TEST(LocalVisit, AnEarlierQuitDoesNotCutTheNextVisitsMenuShort) {
  {
    // The inner block ends the first visit's fixture before the second is built, so only
    // process-wide state could carry the quit over.
    DoorVisit first;
    first.machine.keyboard.Type("Ada\rq");
    ASSERT_EQ(first.Run(), 0);
  }
  DoorVisit second;
  second.machine.keyboard.Type(
      "Ada\r"
      "a"
      " "
      "q");  // the credits, their key, then Q
  EXPECT_EQ(second.Run(), 0);
  // Had the earlier quit still counted, the menu would have ended after the credits and left the q
  // unread.
  EXPECT_TRUE(second.machine.keyboard.Empty()) << "the menu came back after the credits";
  const auto log = second.LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], " Read About Screen.");
}
