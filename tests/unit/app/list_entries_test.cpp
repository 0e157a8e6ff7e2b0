// Listing the entries: blocks, the go-on question, the caller's own entries, stored bytes
// made harmless, and one consistent file while another node rewrites.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/operations.h"
#include "base/session.h"
#include "tests/support/registry_fixture.h"

namespace {

class ListEntriesTest : public RegistryTest {};

std::string Block(int number, const EntryRecord& e, bool own = false) {
  return "{5}" + std::to_string(number) + "\r\n{27}" + e.OwnerName.String() + "\r\n{6}" +
         e.Answer1.String() + "\r\n{7}" + e.EntryPhone.String() + "\r\n{8}" + e.Answer2.String() +
         "\r\n{9}" + e.Answer3.String() + "\r\n{10}" + e.Answer4.String() + "\r\n{11}" +
         e.Answer5.String() + "\r\n" + (own ? "{12}" : "");
}

const EntryRecord Bob = Entry("Bob", "Bob's Board", "555-000-1111", "2400", "Files", "", "Nights");
const EntryRecord Ann = Entry("Ann Smith", "Ann's Board", "555-000-2222", "14400", "", "Games", "");
const EntryRecord AnnUpper = Entry("ANN SMITH", "Other Ann", "555-000-3333", "9600");

struct ListCase {
  std::string_view name;
  std::vector<EntryRecord> entries;
  std::string keys;
  std::string dialogue;
};

TEST_F(ListEntriesTest, Dialogues) {
  const std::string finish(FinishKey);
  const ListCase cases[] = {
      {"Enter after each entry shows them all, then the end",
       {Bob, Ann, AnnUpper},
       "\r\r\r" + finish,
       Block(1, Bob) + "{13}Y\r\n" + Block(2, Ann, true) + "{13}Y\r\n" + Block(3, AnnUpper) +
           "{13}Y\r\n{14}{F}"},
      {"N after entry 2 of 3 ends at once",
       {Bob, Ann, AnnUpper},
       "yn",
       Block(1, Bob) + "{13}Y\r\n" + Block(2, Ann, true) + "{13}N\r\n"},
      {"N after the last entry ends without the end message",
       {Bob},
       "N",
       Block(1, Bob) + "{13}N\r\n"},
      {"other keys at the question are dropped",
       {Bob},
       "q 7Y" + finish,
       Block(1, Bob) + "{13}Y\r\n{14}{F}"},
      {"the caller's own entry is marked, letter case counting",
       {AnnUpper, Ann},
       "\r\r" + finish,
       Block(1, AnnUpper) + "{13}Y\r\n" + Block(2, Ann, true) + "{13}Y\r\n{14}{F}"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    SessionInfo.UserName = "Ann Smith ";
    WriteRegistry(c.entries);
    Run(ListEntries, c.keys);
    EXPECT_EQ(Take(), Expand(c.dialogue));
    EXPECT_EQ(LogLines(), std::vector<std::string>{" Read Entries."});
  }
}

TEST_F(ListEntriesTest, ANetAddressShowsWholeUnderItsOwnLabel) {
  const std::string longHost =
      std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + ".example";
  const EntryRecord net = Entry("Bob", "Net Board", "telnet://" + longHost + ":2323");
  const EntryRecord ssh = Entry("Bob", "Imported", "ssh://bbs.example.com:22");
  const EntryRecord notAnAddress = Entry("Bob", "Odd", "telnet://bbs..example.com:23");
  WriteRegistry({net, ssh, notAnAddress});
  Run(ListEntries, "\r\r\r" + std::string(FinishKey));
  std::string expected;
  for (const EntryRecord* e : {&net, &ssh}) {
    std::string block = Block(expected.empty() ? 1 : 2, *e);
    block.replace(block.find("{7}"), 3, "{39}");
    expected += block + "{13}Y\r\n";
  }
  expected += Block(3, notAnAddress) + "{13}Y\r\n{14}{F}";
  EXPECT_EQ(Take(), Expand(expected));
}

TEST_F(ListEntriesTest, NoEntriesIsReportedAfterTheLogLine) {
  struct Case {
    std::string_view name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"no SKARNV.DAT", std::nullopt},
      {"an empty SKARNV.DAT", ""},
      {"a SKARNV.DAT shorter than one record", std::string(1000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    std::filesystem::remove(dir.Path() / "SKARNV.DAT");
    if (c.file) dir.Write("SKARNV.DAT", *c.file);
    Run(ListEntries, FinishKey);
    EXPECT_EQ(Take(), Expand("{4}{F}"));
    EXPECT_EQ(LogLines(), std::vector<std::string>{" Read Entries."});
  }
}

TEST_F(ListEntriesTest, APartialRecordAtTheEndIsNotAnEntry) {
  WriteRegistry({Bob});
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 1792 + 700);
  Run(ListEntries, "\r" + std::string(FinishKey));
  EXPECT_EQ(Take(), Expand(Block(1, Bob) + "{13}Y\r\n{14}{F}"));
}

TEST_F(ListEntriesTest, ControlBytesInStoredAnswersShowAsQuestionMarks) {
  const EntryRecord hostile = Entry("Eve\x1b[6n", "\x1b[2JGone", "555-000-4444", "\x7f\x07",
                                    "tab\there", "\x1b[5;1H", "ok\x80");
  WriteRegistry({hostile});
  Run(ListEntries, "n");
  const std::string sent = TakeRaw();
  for (std::string_view harmful : {"\x1b[6n", "\x1b[2J", "\x1b[5;1H", "\x7f", "\a", "\t"})
    EXPECT_EQ(sent.find(harmful), std::string::npos) << "sent to the caller: " << harmful;
  EXPECT_EQ(WithoutSequences(sent), Expand(Block(1, Entry("Eve?[6n", "?[2JGone", "555-000-4444",
                                                          "??", "tab?here", "?[5;1H", "ok\x80")) +
                                           "{13}N\r\n"));
  std::string screenText;
  for (int row = 1; row <= 23; ++row) screenText += fake.Row(row) + "\n";
  EXPECT_NE(screenText.find("?[2JGone"), std::string::npos) << "the local screen shows the same\n"
                                                            << screenText;
  EXPECT_EQ(Registry(), std::vector<EntryRecord>{hostile}) << "answers stay stored as typed";
}

TEST_F(ListEntriesTest, ARewriteByAnotherNodeDoesNotChangeTheListingUnderWay) {
  const EntryRecord third = Entry("Cy", "Cy's Board");
  WriteRegistry({Bob, Ann, third});
  WhenIdle([] {
    EntryLock lock;
    ASSERT_TRUE(RemoveEntry(lock, 1));
  });
  fake.keyboard.Type("\r");
  Later("\r\r" + std::string(FinishKey));
  Run(ListEntries, "");
  EXPECT_EQ(Take(), Expand(Block(1, Bob) + "{13}Y\r\n" + Block(2, Ann, true) + "{13}Y\r\n" +
                           Block(3, third) + "{13}Y\r\n{14}{F}"));
  EXPECT_EQ(Registry(), (std::vector<EntryRecord>{Ann, third}));
}

}  // namespace
