// The list tool's core: its arguments, the data directory and configuration it reads, the
// registry rewritten in one step under the door's lock, its atomic writes and its error line.
#include "tools/list/board_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/stop.h"
#include "terminal/runtime_error.h"
#include "tests/support/registry_fixture.h"

namespace {

std::string Config(std::string_view line11 = "", bool withLine11 = false) {
  std::string text =
      "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam Sysop  \r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\n";
  if (withLine11) text += std::string(line11) + "\r\n";
  return text;
}

std::vector<std::string> Args(std::initializer_list<std::string_view> words) {
  return {words.begin(), words.end()};
}

class BoardListTest : public RegistryTest {
 protected:
  // OpenDataDirectory leaves its results in BoardList, which outlives a single test. Without this
  // reset an owner or address setting from an earlier test would still be there.
  BoardListTest() {
    BoardList = {};
    dir.Write("SKARNV.CFG", Config());
  }
  // The words stay in a named vector until both calls are done, so their text outlives the parsed
  // command. --dir, --config and --owner need no mention here: ParseCommand knows them without
  // being told.
  void Open(std::initializer_list<std::string_view> words = {}) {
    const std::vector<std::string> arguments = Args(words);
    OpenDataDirectory(ParseCommand(arguments));
  }
  // Only a ListError is turned into text; any other exception passes through and fails the test. A
  // body that succeeds gives a marker no expected message equals, so a missing error shows up as a
  // plain mismatch.
  std::string ErrorOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const ListError& error) {
      return error.message;
    }
    return "(no error)";
  }
};

// The owner is the configured sysop's name without its trailing blanks, so this entry belongs to
// the import unless --owner says otherwise.
const EntryRecord Mine = Entry("Sam Sysop", "Anchor", "telnet://anchor.example:23", "Telnet");
const EntryRecord Theirs = Entry("Carl Caller", "Carl's", "555-123-4567", "2400");

TEST_F(BoardListTest, ReadsTheNamesAndTheAddressSettingOfTheConfiguration) {
  const struct {
    std::string config;
    AddressSetting addresses;
  } cases[] = {
      {Config(), AddressSetting::Phone},
      {Config("", true), AddressSetting::Phone},
      {Config("PHONE", true), AddressSetting::Phone},
      {Config(" net ", true), AddressSetting::Net},
      {Config("Both", true), AddressSetting::Both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    dir.Write("SKARNV.CFG", c.config);
    Open();
    EXPECT_EQ(BoardList.BbsName, "The Rusty Anchor");
    EXPECT_EQ(BoardList.SysopName, "Sam Sysop  ");
    EXPECT_EQ(BoardList.importOwner, "Sam Sysop");  // as the door stores an owner's name
    EXPECT_EQ(BoardList.addresses, c.addresses);
  }
  // A word that is none of the three is an error, not a silent Phone, and the message quotes it
  // with its line number.
  dir.Write("SKARNV.CFG", Config("FAX", true));
  EXPECT_EQ(ErrorOf([&] { Open(); }), "SKARNV.CFG: line 11 is \"FAX\", not PHONE, NET or BOTH");
}

TEST_F(BoardListTest, TheDataDirectoryAndConfigurationAreWhereTheSysopSays) {
  std::filesystem::create_directories(dir.Path() / "node" / "data");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // Open reads it.
  std::ofstream(dir.Path() / "node" / "door.cfg") << Config("NET", true);
  // Both paths are relative to the starting directory. The configuration must still be found
  // although the data directory becomes the current one: node/door.cfg does not exist below
  // node/data.
  Open({"--dir", "node/data", "--config", "node/door.cfg"});
  EXPECT_EQ(std::filesystem::current_path(), dir.Path() / "node" / "data");
  EXPECT_EQ(BoardList.addresses, AddressSetting::Net);
  // A relative path given by the user counts from where the tool was started, so out.html lands in
  // dir and not in node/data, the current directory by now. An absolute path stays as given.
  EXPECT_EQ(GivenPath("out.html"), (dir.Path() / "out.html").string());
  EXPECT_EQ(GivenPath("/srv/out.html"), "/srv/out.html");

  // The Open above left the process in node/data, where the relative path node/data of the next
  // call would not be found.
  std::filesystem::current_path(dir.Path());
  // Without --config the file is looked for in the data directory. The one the fixture wrote in
  // dir does not stand in for it.
  EXPECT_EQ(ErrorOf([&] {
              Open({"--dir", "node/data"});
            }),
            "cannot read SKARNV.CFG: File not found");
  EXPECT_EQ(ErrorOf([&] {
              Open({"--dir", "nowhere"});
            }),
            "cannot use the directory nowhere: Path not found");
}

TEST_F(BoardListTest, TheImportOwnerDecidesWhichEntriesACallerAdded) {
  Open();
  EXPECT_FALSE(AddedByCaller(Mine));
  EXPECT_FALSE(AddedByCaller(Entry("Sam Sysop   ", "x")));
  EXPECT_TRUE(AddedByCaller(Theirs));
  EXPECT_TRUE(AddedByCaller(Entry("sam sysop", "x")));  // the door's names count letter case
  // Opening again with another owner turns both answers round: the test is against the import's
  // owner, not the sysop as such.
  Open({"--owner", "Carl Caller"});
  EXPECT_TRUE(AddedByCaller(Mine));
  EXPECT_FALSE(AddedByCaller(Theirs));
}

TEST(ListCommandTest, SplitsWordsFromOptionsAndRefusesBadUsage) {
  const std::vector<std::string> good =
      Args({"csv", "--out=x.csv", "--with-owners", "--dir", "/d", "file"});
  // Names are passed without their dashes: first the options that take a value, then the flags. A
  // value may follow "=" or be the next word, and plain words keep their order even with options
  // between them.
  const ListCommand command = ParseCommand(good, {"out"}, {"with-owners"});
  EXPECT_EQ(command.words, (std::vector<std::string>{"csv", "file"}));
  EXPECT_EQ(command.Value("out"), "x.csv");
  EXPECT_EQ(command.Value("dir"), "/d");
  EXPECT_FALSE(command.Value("config"));
  EXPECT_TRUE(command.Flag("with-owners"));

  // A flag given a value is reported as an unknown option with the whole word quoted, and a repeat
  // is caught even when the two spellings differ, as in "--out a --out=b".
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } bad[] = {
      {Args({"--out"}), "--out needs a value"},
      {Args({"--out", "a", "--out=b"}), "--out given twice"},
      {Args({"--with-owners", "--with-owners"}), "--with-owners given twice"},
      {Args({"--with-owners=yes"}), "unknown option --with-owners=yes"},
      {Args({"--force"}), "unknown option --force"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    try {
      (void)ParseCommand(c.arguments, {"out"}, {"with-owners"});
      ADD_FAILURE() << "accepted";
    } catch (const ListError& error) {
      EXPECT_EQ(error.message, c.message);
      // Status 2 marks bad usage; failures while working end with 1.
      EXPECT_EQ(error.status, 2);
    }
  }
}

TEST_F(BoardListTest, ARewriteSeesTheListAsItIsAndPutsTheNewOneInPlaceUnderTheLock) {
  Open();
  EXPECT_TRUE(ReadBoards().empty());
  WriteRegistry({Theirs, Mine});
  EXPECT_EQ(ReadBoards(), (std::vector<EntryRecord>{Theirs, Mine}));

  std::vector<EntryRecord> seen;
  // The callback gets the list as read under the lock and returns the whole new one. Planning from
  // an earlier read could drop an entry another node added in between.
  EXPECT_TRUE(RewriteBoards([&](const std::vector<EntryRecord>& now) {
    seen = now;
    // Another node's add must wait for the lock this rewrite holds.
    FileHandle other = -1;
    // A second handle on the lock file plays the other node. The check has to run inside the
    // callback, since the lock is held only while the rewrite is under way.
    EXPECT_EQ(DosFiles().Open("SKARNV.LCK", OpenMode::Write, other), DosErrors::None);
    EXPECT_EQ(DosFiles().LockExclusive(other), DosErrors::LockViolation);
    (void)DosFiles().Close(other);
    std::vector<EntryRecord> next = now;
    next.push_back(Entry("Sam Sysop", "New"));
    return next;
  }));
  EXPECT_EQ(seen, (std::vector<EntryRecord>{Theirs, Mine}));
  EXPECT_EQ(Registry(), (std::vector<EntryRecord>{Theirs, Mine, Entry("Sam Sysop", "New")}));
  EXPECT_FALSE(Has("SKARNV.%%%"));

  // No plan, no rewrite: the file is not even touched.
  const auto written = std::filesystem::last_write_time(dir.Path() / "SKARNV.DAT");
  EXPECT_FALSE(RewriteBoards([](const std::vector<EntryRecord>&) { return std::nullopt; }));
  EXPECT_EQ(std::filesystem::last_write_time(dir.Path() / "SKARNV.DAT"), written);
}

TEST_F(BoardListTest, AListPastAFullRegistryIsRefusedAndNothingChanges) {
  Open();
  WriteRegistry({Mine});
  EXPECT_EQ(ErrorOf([] {
              RewriteBoards([](const std::vector<EntryRecord>&) {
                // One more than MaxEntries, 32767 + 1 = 32768, is the smallest list that must be
                // refused.
                return std::vector<EntryRecord>(MaxEntries + 1, Theirs);
              });
            }),
            "the new list would hold 32768 entries, more than 32767; nothing changed");
  EXPECT_EQ(Registry(), (std::vector<EntryRecord>{Mine}));

  // A registry not written by the door, longer than the door can number: rewriting its first
  // 32767 entries would lose the rest.
  WriteRegistry(std::vector<EntryRecord>(MaxEntries + 2, Mine));
  // Stays false only if the size of the existing list is checked before the callback runs, so no
  // plan is ever made from a list that cannot be written back.
  bool planned = false;
  EXPECT_EQ(ErrorOf([&] {
              RewriteBoards([&](const std::vector<EntryRecord>& now) {
                planned = true;
                return now;
              });
            }),
            "SKARNV.DAT holds 32769 entries, more than 32767; nothing changed");
  EXPECT_FALSE(planned);
}

TEST_F(BoardListTest, AFileIsWrittenWholeOrNotAtAll) {
  Open();
  WriteFileAtomically("list.txt", "first");
  WriteFileAtomically("list.txt", "second");
  EXPECT_EQ(dir.Read("list.txt"), "second");
  EXPECT_EQ(ReadSmallFile("list.txt"), "second");
  EXPECT_FALSE(ReadSmallFile("none.txt"));
  // "second" has 6 bytes, over the limit of 3: the file is refused, not cut. A missing file, in
  // contrast, gives an empty result and no error.
  EXPECT_EQ(ErrorOf([] { (void)ReadSmallFile("list.txt", 3); }), "list.txt is larger than 3 bytes");

  using Operation = FaultyFiles::Operation;
  // Calls are counted from the start, including those of the two writes above, so the count so far
  // plus one picks the next rename.
  fake.files.FailNth(Operation::Rename, fake.files.Calls(Operation::Rename) + 1,
                     DosErrors::AccessDenied);
  EXPECT_EQ(ErrorOf([] { WriteFileAtomically("list.txt", "third"); }),
            "cannot write list.txt: Permission denied");
  fake.files.FailNth(Operation::Sync, fake.files.Calls(Operation::Sync) + 1, DosErrors::DiskWrite);
  EXPECT_EQ(ErrorOf([] { WriteFileAtomically("list.txt", "fourth"); }),
            "cannot write list.txt: Disk write error");
  EXPECT_EQ(dir.Read("list.txt"), "second");
  int files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 2);  // SKARNV.CFG and list.txt: no temporary file stays behind
}

TEST_F(BoardListTest, FailuresBecomeOneLineAndTheirStatus) {
  Open();
  const struct {
    // The failing bodies state their int result because they have no return statement: they leave
    // by an exception, and the lambda's type would otherwise be void.
    std::function<int()> body;
    int status;
    std::string line;
  } cases[] = {
      {[] { return 0; }, 0, ""},
      {[]() -> int { UsageFail("unknown option --x"); }, 2, "skarnvik-list: unknown option --x\n"},
      {[]() -> int { RunTimeError(DosErrors::AccessDenied, "cannot create", "SKARNV.%%%"); }, 1,
       "skarnvik-list: cannot create SKARNV.%%%: Permission denied (in " + dir.Path().string() +
           ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Taking the captured text also ends the capture, so each case starts its own.
    testing::internal::CaptureStderr();
    const int status = RunReportingFailures(c.body);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
