// Listing the entries: blocks, the go-on question, the caller's own entries, stored bytes
// made harmless, and one consistent file while another node rewrites.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/operations.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "tests/support/registry_fixture.h"

namespace {

// Each test stores a registry, runs ListEntries with a prepared string of keys and compares
// everything the caller was sent with an expected dialogue. That dialogue is written with numbered
// marks such as {13}, which Expand turns into the door's texts, and Block builds the part for one
// entry. Settings and SessionInfo are shared by the whole program, so a test sets what it depends
// on before the run. Where a test needs something to happen during a listing, it plants a failing
// read or an action by another node first.
class ListEntriesTest : public RegistryTest {};

// The phone field comes between Answer1 and Answer2, and the mark {12} closes the block when the
// entry is the caller's own.
std::string Block(int number, const EntryRecord& e, bool own = false) {
  return "{5}" + std::to_string(number) + "\r\n{27}" + e.OwnerName.String() + "\r\n{6}" +
         e.Answer1.String() + "\r\n{7}" + e.EntryPhone.String() + "\r\n{8}" + e.Answer2.String() +
         "\r\n{9}" + e.Answer3.String() + "\r\n{10}" + e.Answer4.String() + "\r\n{11}" +
         e.Answer5.String() + "\r\n" + (own ? "{12}" : "");
}

const EntryRecord Bob = Entry("Bob", "Bob's Board", "555-000-1111", "2400", "Files", "", "Nights");
const EntryRecord Ann = Entry("Ann Smith", "Ann's Board", "555-000-2222", "14400", "", "Games", "");
// The same name as Ann's but for letter case, so that a comparison ignoring case would wrongly
// mark it as the caller's.
const EntryRecord AnnUpper = Entry("ANN SMITH", "Other Ann", "555-000-3333", "9600");

struct ListCase {
  std::string_view name;
  std::vector<EntryRecord> entries;
  std::string keys;
  std::string dialogue;
};

TEST_F(ListEntriesTest, Dialogues) {
  // This key answers {F}, which follows the end message {14}. A listing ended by N shows neither,
  // so those cases do not type it.
  const std::string finish(FinishKey);
  // Enter counts as yes and shows as Y. In "q 7Y" the first three keys leave no trace in the
  // dialogue, and the Y is taken as the answer.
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
    // The log is deleted for each case so that exactly one line is expected afterwards, however
    // the listing ended.
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    // The space at the end must not keep the caller from being matched with the stored "Ann
    // Smith".
    SessionInfo.UserName = "Ann Smith ";
    WriteRegistry(c.entries);
    Run(ListEntries, c.keys);
    EXPECT_EQ(Take(), Expand(c.dialogue));
    EXPECT_EQ(LogLines(), std::vector<std::string>{" Read Entries."});
  }
}

TEST_F(ListEntriesTest, ANetAddressShowsWholeUnderItsOwnLabel) {
  // The host is 190 characters long, which makes an address of 204 with scheme and port: more than
  // a screen row of 80, yet within the 255 a field can hold.
  const std::string longHost =
      std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + ".example";
  const EntryRecord net = Entry("Bob", "Net Board", "telnet://" + longHost + ":2323");
  const EntryRecord ssh = Entry("Bob", "Imported", "ssh://bbs.example.com:22");
  // The two dots leave an empty part in the host name, so this is no net address in spite of its
  // scheme. It keeps the ordinary label {7}.
  const EntryRecord notAnAddress = Entry("Bob", "Odd", "telnet://bbs..example.com:23");
  WriteRegistry({net, ssh, notAnAddress});
  Run(ListEntries, "\r\r\r" + std::string(FinishKey));
  std::string expected;
  for (const EntryRecord* e : {&net, &ssh}) {
    // The expected text is still empty for the first entry, which gives number 1, and filled for
    // the second, which gives 2.
    std::string block = Block(expected.empty() ? 1 : 2, *e);
    block.replace(block.find("{7}"), 3, "{39}");
    expected += block + "{13}Y\r\n";
  }
  expected += Block(3, notAnAddress) + "{13}Y\r\n{14}{F}";
  EXPECT_EQ(Take(), Expand(expected));
}

TEST_F(ListEntriesTest, WithNetAddressesOnANetBoardShowsWhatTheBoardChecksFound) {
  const EntryRecord up = Entry("Bob", "Up", "telnet://up.example:23");
  const EntryRecord down = Entry("Bob", "Down", "ssh://down.example:22");
  const EntryRecord never = Entry("Bob", "Never", "telnet://never.example:2323");
  const EntryRecord unchecked = Entry("Bob", "Unchecked", "telnet://new.example:23");
  const EntryRecord phone = Entry("Bob", "Phone", "555-000-1111");
  // Times of the checking machine, each shown as its own local date.
  const std::string checks =
      "SKARNV.CHK 1\n"
      "telnet://up.example:23\t2026-12-24T23:30:00-05:00\t2026-12-24T23:30:00-05:00\t\t0\t\n"
      "ssh://down.example:22\t2026-12-24T04:00:00+01:00\t2026-12-20T04:00:00+01:00\t"
      "2026-12-23T04:00:00+01:00\t2\tconnection refused\n"
      "telnet://never.example:2323\t2026-12-24T04:00:00Z\t\t2026-12-22T04:00:00Z\t3\ttimed out\n";
  // Builds the expected block with its answer. The word "phone" keeps the label {7} and adds
  // nothing. Any other value changes the label to {39}, and a check text that is not empty goes
  // right before {8}, that is, below the address.
  const auto block = [](int number, const EntryRecord& e, std::string check,
                        std::string_view answer = "Y") {
    std::string text = Block(number, e);
    if (check != "phone") text.replace(text.find("{7}"), 3, "{39}");
    if (!check.empty() && check != "phone") text.insert(text.find("{8}"), check);
    return text + "{13}" + std::string(answer) + "\r\n";
  };
  struct Case {
    std::string_view name;
    BoardAddressKind kind;
    std::optional<std::string> file;
    bool found;  // the checks are shown
  };
  const Case cases[] = {
      {"net addresses on", BoardAddressKind::Net, checks, true},
      {"both kinds on", BoardAddressKind::Both, checks, true},
      {"phone numbers only: nothing new", BoardAddressKind::Phone, checks, false},
      {"no checks run: nothing new", BoardAddressKind::Net, std::nullopt, false},
      {"a file of another kind is none", BoardAddressKind::Net, "SKARNV.CHK 9\n" + checks, false},
      {"a torn line is left out", BoardAddressKind::Net, checks + "telnet://new.exa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.AddressKind = c.kind;
    // Without this, the case that has no file would find the one written by the case before.
    std::filesystem::remove(dir.Path() / "SKARNV.CHK");
    if (c.file) dir.Write("SKARNV.CHK", *c.file);
    WriteRegistry({up, down, never, unchecked, phone});
    Run(ListEntries, "\r\r\r\r\r" + std::string(FinishKey));
    // When the checks are not to be shown, the line disappears altogether, even {42} for an
    // address without a result. The label {39} stays, since it depends on the address alone.
    const auto shown = [&](std::string text) { return c.found ? text : std::string(); };
    // The date is taken as written, without conversion: 23:30 at -05:00 is already the 25th in UTC
    // but shows as 12/24. For the board that is down, {41} takes the fourth column, 12/23, and
    // {43} the third, 12/20. Where the third is empty, {44} stands instead.
    EXPECT_EQ(Take(),
              Expand(block(1, up, shown("{40}12/24/2026\r\n")) +
                     block(2, down, shown("{41}12/23/2026{43}12/20/2026\r\n")) +
                     block(3, never, shown("{41}12/22/2026{44}")) +
                     block(4, unchecked, shown("{42}")) + block(5, phone, "phone") + "{14}{F}"));
  }

  // The results belong to the address: the entries that moved up when the first was deleted
  // keep theirs. A file the door cannot read is none, and the listing goes on.
  Settings.AddressKind = BoardAddressKind::Net;
  // Replaces the file with the torn last line that the final case left.
  dir.Write("SKARNV.CHK", checks);
  {
    EntryLock lock;
    ASSERT_TRUE(RemoveEntry(lock, 1));
  }
  Run(ListEntries, "\r\r\r\r" + std::string(FinishKey));
  EXPECT_EQ(Take(), Expand(block(1, down, "{41}12/23/2026{43}12/20/2026\r\n") +
                           block(2, never, "{41}12/22/2026{44}") + block(3, unchecked, "{42}") +
                           block(4, phone, "phone") + "{14}{F}"));
  using Operation = FaultyFiles::Operation;
  // The failure is set for the next read from here on. It hits the check file and not the
  // registry, as the result shows: entry 1 is listed in full, just without its check line.
  fake.files.FailNth(Operation::Read, fake.files.Calls(Operation::Read) + 1, DosErrors::DiskRead);
  Run(ListEntries, "n");
  EXPECT_EQ(Take(), Expand(block(1, down, "", "N")));
  // Settings outlives the test, so the address kind is put back for those that run after it.
  Settings.AddressKind = BoardAddressKind::Phone;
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
    // The registry is deleted first, so the case without a file really has none, and the 1000
    // bytes of the last case stand alone, short of the 1792 a record takes.
    std::filesystem::remove(dir.Path() / "SKARNV.DAT");
    if (c.file) dir.Write("SKARNV.DAT", *c.file);
    Run(ListEntries, FinishKey);
    EXPECT_EQ(Take(), Expand("{4}{F}"));
    EXPECT_EQ(LogLines(), std::vector<std::string>{" Read Entries."});
  }
}

TEST_F(ListEntriesTest, APartialRecordAtTheEndIsNotAnEntry) {
  WriteRegistry({Bob});
  // 2492 bytes: one whole record and 700 bytes of a second. The end message must follow entry 1
  // directly.
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 1792 + 700);
  Run(ListEntries, "\r" + std::string(FinishKey));
  EXPECT_EQ(Take(), Expand(Block(1, Bob) + "{13}Y\r\n{14}{F}"));
}

TEST_F(ListEntriesTest, ControlBytesInStoredAnswersShowAsQuestionMarks) {
  const EntryRecord hostile = Entry("Eve\x1b[6n", "\x1b[2JGone", "555-000-4444", "\x7f\x07",
                                    "tab\there", "\x1b[5;1H", "ok\x80");
  WriteRegistry({hostile});
  Run(ListEntries, "n");
  // The raw output is needed because the door sends sequences of its own. The stored ones are
  // searched for by their exact text, and the comparison after that strips whatever sequences
  // remain.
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

// The answer to an entry goes out with the next entry; where the next one needs a read of the
// file (here the second block of records) and that read fails, the answer is out before it.
TEST_F(ListEntriesTest, AFailedReadOfTheNextEntryComesAfterTheAnswer) {
  std::vector<EntryRecord> entries;
  for (int n = 1; n <= 40; ++n) entries.push_back(Entry("Owner " + std::to_string(n), "Board"));
  WriteRegistry(entries);
  std::string dialogue;
  // The expected dialogue ends with the answer to entry 32, the last record of the first block.
  // Nothing of entry 33 may appear.
  for (int n = 1; n <= 32; ++n) dialogue += Block(n, entries[n - 1]) + "{13}Y\r\n";
  using Operation = FaultyFiles::Operation;
  // Counted from here, the first read brings entries 1 to 32 and the second, which fails, would
  // bring the rest.
  fake.files.FailNth(Operation::Read, fake.files.Calls(Operation::Read) + 2, DosErrors::DiskRead);
  fake.keyboard.Type(std::string(32, '\r'));
  try {
    ListEntries();
    FAIL() << "the door went on";
  } catch (const DoorStopped& stop) {
    EXPECT_EQ(stop.exitCode, DosErrors::DiskRead);
  }
  fake.clock.IdleUntil(fake.clock.now + 1s);  // what the card still holds goes out
  EXPECT_EQ(Take(), Expand(dialogue));
}

TEST_F(ListEntriesTest, ARewriteByAnotherNodeDoesNotChangeTheListingUnderWay) {
  const EntryRecord third = Entry("Cy", "Cy's Board");
  WriteRegistry({Bob, Ann, third});
  // Another node's deletion, set up to run while the listing waits for a key. It takes the lock
  // itself, so it would get stuck if the listing held the lock while waiting.
  WhenIdle([] {
    EntryLock lock;
    ASSERT_TRUE(RemoveEntry(lock, 1));
  });
  fake.keyboard.Type("\r");
  // One Enter is ready at once and the other keys come later, which leaves a wait in the middle of
  // the listing for the deletion.
  Later("\r\r" + std::string(FinishKey));
  Run(ListEntries, "");
  // Bob is still entry 1 and Ann entry 2, although Ann is number 1 in the file by the end.
  EXPECT_EQ(Take(), Expand(Block(1, Bob) + "{13}Y\r\n" + Block(2, Ann, true) + "{13}Y\r\n" +
                           Block(3, third) + "{13}Y\r\n{14}{F}"));
  // Shows that the deletion did take place. Otherwise the unchanged listing would prove nothing.
  EXPECT_EQ(Registry(), (std::vector<EntryRecord>{Ann, third}));
}

}  // namespace
