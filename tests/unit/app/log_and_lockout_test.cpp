// The activity log's line formats and the lock-out comparison.
#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "app/lock_out.h"
#include "base/session.h"
#include "base/stop.h"
#include "tests/support/fake_machine.h"

// Each call has to read the clock at its own moment, so the clock is moved on between LogEntered
// and LogExited. The name is stored with two trailing blanks, yet one space stands before Entered:
// the log drops the padding.
TEST(ActivityLog, EnteredAndExitedLinesCarryNameTimeAndDate) {
  TemporaryDirectory dir;
  FakeMachine machine;
  SessionInfo.UserName = "Ada Lovelace  ";
  machine.clock.date = {1996, 3, 14};
  machine.clock.SetTime(9, 5, 7, 99);
  LogEntered();
  WriteLog(" Read Entries.");
  machine.clock.date = {1999, 12, 31};
  machine.clock.SetTime(23, 59, 59);
  LogExited();
  // The time 9, 5, 7 is padded to 09:05:07 and the date is written month first. WriteLog's text
  // goes in as given, its leading blank included, and each line ends in CR LF.
  EXPECT_EQ(dir.Read("SKARNV.LOG"),
            "Ada Lovelace Entered Skarnvik At 09:05:07 On 03/14/1996\r\n"
            " Read Entries.\r\n"
            "Ada Lovelace Exited Skarnvik At 23:59:59 On 12/31/1999\r\n");
}

TEST(ActivityLog, AppendsToALogFoundUnderAnotherLetterCase) {
  TemporaryDirectory dir;
  FakeMachine machine;
  dir.Write("skarnv.log", "earlier\r\n");
  WriteLog(" Read About Screen.");
  EXPECT_EQ(dir.Read("skarnv.log"), "earlier\r\n Read About Screen.\r\n");
  // A log made under the upper-case name beside the old one would split the history in two.
  EXPECT_FALSE(dir.Has("SKARNV.LOG"));
}

TEST(ActivityLog, AFailedWriteIsARunTimeErrorWithItsNumber) {
  TemporaryDirectory dir;
  FakeMachine machine;
  // The fault is armed before the call, so the first write the log makes fails; its number has to
  // appear both as the exit code and in the message.
  machine.files.FailNth(FaultyFiles::Operation::Write, 1, DosErrors::DiskWrite);
  try {
    WriteLog(" Read Entries.");
    FAIL() << "the door went on";
  } catch (const DoorStopped& stop) {
    EXPECT_EQ(stop.exitCode, 101);
  }
  EXPECT_EQ(machine.console.output,
            "Runtime error 101: cannot write SKARNV.LOG: Disk write error\r\n");
}

TEST(LockOut, LinesMatchByNameOrAliasWhateverTheCase) {
  struct Case {
    std::string_view line, name, alias;
    bool match;
  };
  // The comparison takes whole lines, so "Jo" does not match John Doe. In the row with ";" the
  // line equals the alias and still fails, because the comment rule goes first.
  const Case cases[] = {
      {"JOHN DOE", "John Doe", "", true},
      {"john doe", "John Doe  ", "", true},  // the caller's trailing blanks never count
      {"John Doe ", "John Doe", "", false},  // the line's own blank does
      {" John Doe", "John Doe", "", false},
      {"The Rat", "John Doe", "the rat", true},  // the alias alone
      {"", "John Doe", "", false},               // empty lines never match, even an empty alias
      {";John Doe", "John Doe", "", false},      // comments never match
      {";", "", ";", false},
      {"Jo", "John Doe", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LockOutLineMatches(c.line, c.name, c.alias), c.match) << "'" << c.line << "'";
}
