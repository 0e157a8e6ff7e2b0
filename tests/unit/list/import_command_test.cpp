// skarnvik-list import in the data directory: a dry run prints the plan and changes nothing,
// --apply writes it, and a bad file or too long a list leaves the registry as it was.
#include "tools/list/import_command.h"

#include <gtest/gtest.h>

#include "tests/support/registry_fixture.h"
#include "tools/list/board_list.h"

namespace {

// Returns a result with a message instead of a bool, so that a failed check prints the whole
// output that was searched.
testing::AssertionResult Contains(const std::string& text, std::string_view part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

class ImportCommandTest : public RegistryTest {
 protected:
  // The three boards of the CSV file meet three cases: the sysop's own entry with its host in
  // other letters, a caller's entry at the same address, and a new board whose empty port must
  // become 23.
  ImportCommandTest() {
    BoardList = {};
    dir.Write(
        "SKARNV.CFG",
        "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\n");
    dir.Write("boards.csv",
              "bbsName,TelnetAddress,bbsPort\r\n"
              "Anchor,ANCHOR.example.net,23\r\n"
              "Carl's,carl.example.net,2323\r\n"
              "Fresh,fresh.example.net,\r\n");
  }
  // The command's status, with what it printed on each stream.
  int Import(std::initializer_list<std::string_view> words) {
    const std::vector<std::string> arguments(words.begin(), words.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Errors become a line and a status inside this call, so both captures are ended below even
    // when the import fails. Each call replaces out and err.
    const int status = RunReportingFailures([&] { return RunImport(arguments); });
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return status;
  }
  std::string out, err;
};

// The speed has no column in the CSV file. The entry still counts as unchanged, since what a file
// does not carry is not compared.
const EntryRecord Mine = Entry("Sam Sysop", "Anchor", "telnet://anchor.example.net:23", "33600");
const EntryRecord Theirs = Entry("Carl Caller", "Carl's", "telnet://carl.example.net:2323", "2400");
const EntryRecord Fresh = Entry("Sam Sysop", "Fresh", "telnet://fresh.example.net:23", "");

TEST_F(ImportCommandTest, ADryRunPrintsThePlanAndApplyWritesIt) {
  WriteRegistry({Mine, Theirs});
  const std::string before = dir.Read("SKARNV.DAT");
  ASSERT_EQ(Import({"csv", "boards.csv"}), 0) << err;
  EXPECT_EQ(
      out,
      "line 2: unchanged entry 1 \"Anchor\" telnet://anchor.example.net:23\n"
      "line 3: skipped \"Carl's\": entry 2 of the same address was added by a caller\n"
      "line 4: added entry 3 \"Fresh\" telnet://fresh.example.net:23\n"
      "1 added, 0 updated, 1 unchanged, 1 skipped; the list holds 3 entries after the import\n"
      "A dry run: nothing changed; --apply makes these changes.\n");
  EXPECT_EQ(dir.Read("SKARNV.DAT"), before);

  ASSERT_EQ(Import({"csv", "boards.csv", "--apply"}), 0) << err;
  EXPECT_TRUE(Contains(out, "line 4: added entry 3 \"Fresh\""));
  EXPECT_TRUE(Contains(out, "Done: 1 added and 0 updated in one rewrite of SKARNV.DAT.\n"));
  EXPECT_EQ(Registry(), (std::vector{Mine, Theirs, Fresh}));

  // Taken again it is the same list: nothing to write.
  ASSERT_EQ(Import({"csv", "boards.csv", "--apply"}), 0) << err;
  // The second run finds Fresh by its address, as its own entry, so an import can be repeated
  // without adding doubles.
  EXPECT_TRUE(Contains(out, "Nothing to change: SKARNV.DAT is as it was.\n"));
  EXPECT_EQ(Registry(), (std::vector{Mine, Theirs, Fresh}));
}

TEST_F(ImportCommandTest, TheOwnerGivenIsWhoseEntriesChange) {
  WriteRegistry({Mine, Theirs});
  dir.Write("moved.csv",
            "bbsName,TelnetAddress\nCarl's,new.example.net\nAnchor,moved.example.net\n");
  // With Carl Caller as the owner the roles change places: his entry may be updated, and the
  // sysop's is now the one "added by a caller".
  ASSERT_EQ(Import({"csv", "moved.csv", "--apply", "--owner", "Carl Caller"}), 0) << err;
  EXPECT_TRUE(
      Contains(out, "line 2: updated entry 2 \"Carl's\" telnet://new.example.net:23 (address)"));
  EXPECT_TRUE(
      Contains(out, "line 3: skipped \"Anchor\": entry 1 of the same name was added by a caller"));
  // The new address got port 23 without a port column, and the speed of 2400 was kept.
  EXPECT_EQ(
      Registry(),
      (std::vector{Mine, Entry("Carl Caller", "Carl's", "telnet://new.example.net:23", "2400")}));
}

TEST_F(ImportCommandTest, AFileNotOfItsFormatChangesNothing) {
  WriteRegistry({Mine});
  const std::string before = dir.Read("SKARNV.DAT");
  dir.Write("broken.lst", "[One]\nAddress=one.example.net\nthis is no key\n");
  EXPECT_EQ(Import({"syncterm", "broken.lst", "--apply"}), 1);
  EXPECT_EQ(err,
            "skarnvik-list: broken.lst:3: neither a [section], a key=value line nor a comment; "
            "nothing changed\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(dir.Read("SKARNV.DAT"), before);

  EXPECT_EQ(Import({"json", "missing.json"}), 1);
  EXPECT_EQ(err, "skarnvik-list: cannot read missing.json: no such file\n");
  // An unknown format and a missing file name are bad usage, status 2; a file that cannot be read
  // is status 1.
  EXPECT_EQ(Import({"xml", "boards.csv"}), 2);
  EXPECT_EQ(Import({"csv"}), 2);
}

TEST_F(ImportCommandTest, AListPastItsLimitStopsWithThePlanAndChangesNothing) {
  // The list starts with 32766 entries. Anchor would be number 32767, which still fits, Carl's is
  // skipped, and Fresh would be 32768, one too many.
  WriteRegistry(std::vector<EntryRecord>(MaxEntries - 1, Theirs));
  const std::string before = dir.Read("SKARNV.DAT");
  // The dry run must fail as well, or it would promise an import that --apply then refuses.
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply);
    EXPECT_EQ(apply ? Import({"csv", "boards.csv", "--apply"}) : Import({"csv", "boards.csv"}), 1);
    EXPECT_TRUE(Contains(out, "line 4: added entry 32768 \"Fresh\""));
    EXPECT_EQ(err,
              "skarnvik-list: the list would hold 32768 entries, more than 32767; nothing "
              "changed\n");
    EXPECT_TRUE(dir.Read("SKARNV.DAT") == before);  // not printed when they differ: 58 MB
  }
}

}  // namespace
