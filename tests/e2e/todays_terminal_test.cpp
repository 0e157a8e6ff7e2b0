// A caller on today's terminal, end to end: the built door on a ",telnet,auto" line, called
// by a telnet client in a Linux terminal (a UTF-8 VT screen rebuilt by libvterm, answering
// the door's cursor question). The caller clears into the menu, adds an entry typing with
// DEL for Backspace, arrow keys and a UTF-8 letter, and saves it: both screens must agree on
// rows 1 to 23, and the entry must hold exactly what they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

// The caller's terminal as tall as the door's window, so that both scroll alike.
constexpr int CallerRows = 23;

// The registry's entries, read back by their bytes.
std::vector<EntryRecord> Entries(const TemporaryDirectory& dir) {
  const std::string bytes = dir.Read("SKARNV.DAT");
  std::vector<EntryRecord> entries;
  for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize) {
    EntryBytes record{};
    for (std::size_t i = 0; i < EntryRecordSize; ++i)
      record[i] = static_cast<std::uint8_t>(bytes[at + i]);
    entries.push_back(DecodeEntry(record));
  }
  return entries;
}

// The lowest row of the screen that shows the text, or 0.
int RowShowing(const TerminalScreen& screen, const std::string& text) {
  for (int row = CallerRows; row >= 1; --row)
    if (screen.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

TEST(TodaysTerminal, ATelnetCallerTypesWithDelArrowsAndUtf8AndBothScreensAgree) {
  TemporaryDirectory dir;
  dir.Write("SKARNV.CFG", ConfigText());
  dir.Write("DOOR.SYS", DoorSysText(true, "38400"));
  DoorRun door;
  ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"},
                          .caller = CallerLine::Connect,
                          .lineOptions = ",telnet,auto",
                          .callerTerminal = CallerTerminal::LinuxTelnet,
                          .callerRows = CallerRows}));
  TerminalScreen& local = door.Screen(Side::Sysop);
  TerminalScreen& caller = door.Screen(Side::Caller);
  const auto sameScreens = [&] {
    const auto differences = [&] { return ScreenDifferences(local, caller, 23, true); };
    (void)door.WaitUntil([&] { return differences().empty(); }, "showed the same screens");
    EXPECT_EQ(differences(), "") << "local:\n" << local.Text(23) << "caller:\n" << caller.Text(23);
  };

  ASSERT_TRUE(door.WaitFor(Side::Sysop, "Time Left"));
  ASSERT_TRUE(door.WaitFor(Side::Caller, "[Q]"));
  sameScreens();

  door.Type(Side::Caller, "e");
  ASSERT_TRUE(door.WaitFor(Side::Caller, "E"));
  // "Skarn BBX", DEL, "S", Left and Right arrows, an application-mode Up, "!", DEL, and
  // Enter as CR LF: the last DEL leaves nothing to type over the removed character.
  door.Type(Side::Caller, "Skarn BBX\x7fS\x1b[D\x1b[C\x1bOA!\x7f\r\n");
  door.Type(Side::Caller, std::string("555123456\x7f"
                                      "67\r\0",
                                      14));  // Enter as CR NUL
  door.Type(Side::Caller, std::string("33600\x1b[1;5D\r\n", 13));
  door.Type(Side::Caller, "B\xc3\xa4r\r\n");     // "Bär" in UTF-8
  door.Type(Side::Caller, "Files\x0c\r\n\r\n");  // Ctrl-L is not taken into the answer
  door.Type(Side::Caller, "y");
  ASSERT_TRUE(door.WaitUntil([&] { return Entries(dir).size() == 1; }, "saved the entry"));
  door.Settle(std::chrono::milliseconds(1200));  // the save's pause and the closing prompt
  sameScreens();

  const std::vector<EntryRecord> entries = Entries(dir);
  ASSERT_EQ(entries.size(), 1u);
  const EntryRecord& entry = entries[0];
  EXPECT_EQ(entry.Answer1.View(), "Skarn BBS");
  EXPECT_EQ(entry.EntryPhone.View(), "555-123-4567");
  EXPECT_EQ(entry.Answer2.View(), "33600");
  EXPECT_EQ(entry.Answer3.View(), "B\x84r") << "the UTF-8 letter kept as its code page 437 byte";
  EXPECT_EQ(entry.Answer4.View(), "Files");
  // Each answer stands on the row where it was typed, with nothing after it, on both screens.
  for (const std::string shown : {"Skarn BBS", "555-123-4567", "33600", "B\u00e4r", "Files"}) {
    SCOPED_TRACE(shown);
    const int row = RowShowing(caller, shown);
    ASSERT_NE(row, 0) << caller.Text(23);
    EXPECT_TRUE(caller.Row(row).ends_with(shown)) << caller.Row(row);
    EXPECT_EQ(local.Row(row), caller.Row(row));
  }
  EXPECT_EQ(RowShowing(caller, "BBX"), 0);
  EXPECT_EQ(RowShowing(caller, "BBS!"), 0);

  door.Type(Side::Caller, "q");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// A serial device with ",utf8", as picocom or minicom in a UTF-8 terminal on a pty pair:
// the door's code page 437 reaches the caller as UTF-8, and the caller's UTF-8 is stored as
// code page 437.
TEST(TodaysTerminal, AUtf8DeviceLineConvertsBothWays) {
  TemporaryDirectory dir;
  dir.Write("SKARNV.CFG", ConfigText());
  dir.Write("DOOR.SYS", DoorSysText(true, "38400"));
  DoorRun door;
  ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"},
                          .caller = CallerLine::Pty,
                          .lineOptions = ",utf8",
                          .callerRows = CallerRows}));
  ASSERT_TRUE(door.WaitFor(Side::Caller, "[Q]")) << door.Screen(Side::Sysop).Text(25);
  door.Type(Side::Caller, "e");
  ASSERT_TRUE(door.WaitFor(Side::Caller, "E"));
  door.Type(Side::Caller, "G\xc3\xb6teborg BBS\r");  // "Göteborg BBS" in UTF-8
  ASSERT_TRUE(door.WaitFor(Side::Caller, "G\u00f6teborg BBS"))
      << "the echo went out as UTF-8:\n"
      << door.Screen(Side::Caller).Text(23);
  door.Type(Side::Caller, "5551234567\r33600\rNone\rFiles\r\r");
  door.Type(Side::Caller, "y");
  ASSERT_TRUE(door.WaitUntil([&] { return Entries(dir).size() == 1; }, "saved the entry"));
  EXPECT_EQ(Entries(dir)[0].Answer1.View(), "G\x94teborg BBS");
  door.Settle(std::chrono::milliseconds(1200));
  EXPECT_EQ(ScreenDifferences(door.Screen(Side::Sysop), door.Screen(Side::Caller), 23, true), "");
  door.Type(Side::Caller, "q");
  EXPECT_EQ(door.WaitForExit(), 0);
}

}  // namespace
