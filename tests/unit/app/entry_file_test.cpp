// The entry file: record layout, appending and removing, files not written by this door,
// and a failed file operation at any step of a rewrite.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/entry_rewrite.h"
#include "base/stop.h"
#include "tests/support/registry_fixture.h"

namespace {

// Each test sets up a registry in a temporary directory, calls the append, remove, replace or
// update functions, then checks the decoded records, the file size and the names left in the
// directory. RemoveEntry, ReplaceEntries and UpdateEntries work under an EntryLock that the caller
// holds, while AppendEntry is called without one, so the tests keep each lock in a block of its
// own that ends before the next call needs it. The two fault tests at the end do without the
// fixture and build a new directory and fake machine for each combination, so that calls of a file
// operation are counted from zero.
class EntryFileTest : public RegistryTest {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(file.path().filename().string());
    // directory_iterator gives names in no fixed order, so they are sorted to compare with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  void Remove(std::int32_t number, bool expected = true) {
    // The lock lives until the helper returns, so a test may call Remove and then AppendEntry
    // without still holding it.
    EntryLock lock;
    EXPECT_EQ(RemoveEntry(lock, number), expected);
  }
};

const EntryRecord A = Entry("Ann", "One", "555-000-0001", "300", "a3", "a4", "a5");
const EntryRecord B = Entry("Bob", "Two", "555-000-0002", "1200");
const EntryRecord C = Entry("Cy", "Three", "555-000-0003", "2400", "", "", "c5");

TEST_F(EntryFileTest, FieldsStandAtTheirOffsetsAsLengthAndText) {
  // 255 characters is the most a one-byte length can state, and it fills the first field to its
  // last byte. The next field's length must still stand untouched at 256. The empty fifth field
  // shows that a field keeps its place even without text.
  const EntryRecord entry =
      Entry(std::string(255, 'o'), "Answer one", "555-123-4567", "33600", "", "x", "last");
  const EntryBytes bytes = EncodeEntry(entry);
  const std::pair<std::size_t, std::string_view> fields[] = {
      {0, entry.OwnerName.View()},
      {256, "Answer one"},
      {512, "555-123-4567"},
      {768, "33600"},
      {1024, ""},
      {1280, "x"},
      {1536, "last"},
  };
  // Field n, counted from 0, starts at n * 256 with its length byte, and its text follows from the
  // next byte. Seven such fields make the record of 1792 bytes.
  for (const auto& [offset, text] : fields) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(bytes[offset], text.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&bytes[offset + 1]), text.size()),
              text);
  }
  EXPECT_EQ(DecodeEntry(bytes), entry);
}

TEST_F(EntryFileTest, TheBytesAfterAFieldsTextAreIgnored) {
  EntryBytes bytes;
  // The filler is not zero, so a decoder that read past the stated length, or stopped at a zero
  // byte instead, would give a different text.
  bytes.fill(0xEE);
  // Each length byte is set to 2. Left at 0xEE it would announce 238 characters.
  for (std::size_t field = 0; field < 7; ++field) bytes[field * 256] = 2;
  bytes[1] = 'h';
  bytes[2] = 'i';
  const EntryRecord entry = DecodeEntry(bytes);
  EXPECT_EQ(entry.OwnerName, "hi");
  // The text of the last field was never set, so its two characters are filler. The length byte
  // alone decides what belongs to the text.
  EXPECT_EQ(entry.Answer5, "\xEE\xEE");
}

TEST_F(EntryFileTest, AppendingPutsTheRecordLastAndLeavesOnlyTheLock) {
  ASSERT_TRUE(AppendEntry(A));
  EXPECT_EQ(Registry(), std::vector{A});
  EXPECT_EQ(Names(), (std::vector<std::string>{"SKARNV.DAT", "SKARNV.LCK"}));
  ASSERT_TRUE(AppendEntry(B));
  ASSERT_TRUE(AppendEntry(C));
  EXPECT_EQ(Registry(), (std::vector{A, B, C}));
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 3u * 1792);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SKARNV.DAT", "SKARNV.LCK"}));
}

TEST_F(EntryFileTest, Removing) {
  struct Case {
    std::vector<EntryRecord> before;
    std::int32_t number;
    // No value means that SKARNV.DAT must be gone, not left behind empty: that is the result of
    // removing the sole entry.
    std::optional<std::vector<EntryRecord>> after;
  };
  const Case cases[] = {
      {{A, B, C}, 1, std::vector{B, C}},
      {{A, B, C}, 2, std::vector{A, C}},
      {{A, B, C}, 3, std::vector{A, B}},
      {{A}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The registry is written anew for each case, since the case before has changed or deleted it.
    WriteRegistry(c.before);
    Remove(c.number);
    EXPECT_EQ(Has("SKARNV.DAT"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(Registry(), *c.after);
    }
    EXPECT_FALSE(Has("SKARNV.%%%"));
  }
}

TEST_F(EntryFileTest, RemovingANumberThatIsNoEntryChangesNothing) {
  WriteRegistry({A, B});
  // With two entries the valid numbers are 1 and 2. The values tried are the two just below that
  // range, the first one above it and the highest number a full registry can have.
  for (std::int32_t number : {0, -1, 3, 32767}) Remove(number, false);
  EXPECT_EQ(Registry(), (std::vector{A, B}));
  EXPECT_FALSE(Has("SKARNV.%%%"));
}

TEST_F(EntryFileTest, CompanionFilesLeftByAnInterruptedRunAreReplaced) {
  WriteRegistry({A});
  dir.Write("SKARNV.$$$", std::string(5000, 'j'));
  // 9000 bytes would hold five whole records, more than the two that the append should leave, so
  // old content kept behind the new would not go unnoticed.
  dir.Write("SKARNV.%%%", std::string(9000, 'k'));
  ASSERT_TRUE(AppendEntry(B));
  EXPECT_EQ(Registry(), (std::vector{A, B}));
  EXPECT_FALSE(Has("SKARNV.$$$"));
  EXPECT_FALSE(Has("SKARNV.%%%"));

  // Planted again because removing must cope with the leftover as well, and the append above has
  // already cleared the first one.
  dir.Write("SKARNV.%%%", std::string(9000, 'k'));
  Remove(1);
  EXPECT_EQ(Registry(), std::vector{B});
  EXPECT_FALSE(Has("SKARNV.%%%"));
}

TEST_F(EntryFileTest, APartialRecordAtTheEndIsDroppedByTheNextRewrite) {
  WriteRegistry({A, B});
  // The file is now 4584 bytes: two records of 1792 and 1000 bytes more. The count rounds down to
  // 2.
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 2 * 1792 + 1000);
  EXPECT_EQ(EntryCount(), 2);
  ASSERT_TRUE(AppendEntry(C));
  // The new record must start at 3584, right after the last whole one. Added behind the 1000 loose
  // bytes, it would be out of step with the record size and decode as garbage.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 3u * 1792);
  EXPECT_EQ(Registry(), (std::vector{A, B, C}));

  // A single extra byte is the smallest partial record. Removing entry 3 must drop both that entry
  // and the byte, leaving 3584 bytes.
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 3 * 1792 + 1);
  Remove(3);
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 2u * 1792);
  Remove(3, false);  // the partial record was never an entry
}

TEST_F(EntryFileTest, AFileWithoutAWholeRecordHoldsNoEntry) {
  dir.Write("SKARNV.DAT", std::string(100, 'q'));
  EXPECT_EQ(EntryCount(), 0);
  Remove(1, false);
  ASSERT_TRUE(AppendEntry(A));
  // Exactly one record, so the 100 bytes that were there have not been kept in front of it.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 1792u);
  EXPECT_EQ(Registry(), std::vector{A});
}

TEST_F(EntryFileTest, AFullRegistryTakesNoMoreEntries) {
  WriteRegistry({A});
  // Growing the file by resizing fills it with zero bytes, which count as records by size alone.
  // One place is left below the limit of 32767.
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 32766ull * 1792);
  EXPECT_EQ(EntryCount(), 32766);
  ASSERT_TRUE(AppendEntry(B));
  EXPECT_EQ(EntryCount(), 32767);
  // A full registry is reported by returning false. It does not stop the door as a failed file
  // operation does.
  EXPECT_FALSE(AppendEntry(C));
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 32767ull * 1792);
  EXPECT_FALSE(Has("SKARNV.$$$"));
  EXPECT_FALSE(Has("SKARNV.%%%"));
}

TEST_F(EntryFileTest, ReplacingPutsTheListInPlaceWholeAndRefusesMoreThanAFullRegistry) {
  WriteRegistry({A, B});
  {
    EntryLock lock;
    // One entry over the limit. The refusal must leave A and B in place, and the same lock must
    // still serve for the list of exactly MaxEntries that follows.
    const std::vector<EntryRecord> tooMany(MaxEntries + 1, C);
    EXPECT_FALSE(ReplaceEntries(lock, tooMany));
    EXPECT_EQ(Registry(), (std::vector<EntryRecord>{A, B}));
    const std::vector<EntryRecord> full(MaxEntries, C);
    EXPECT_TRUE(ReplaceEntries(lock, full));
  }
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 32767ull * 1792);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SKARNV.DAT", "SKARNV.LCK"}));
  {
    EntryLock lock;
    // An empty list deletes SKARNV.DAT, just as removing the last entry does.
    EXPECT_TRUE(ReplaceEntries(lock, {}));
    EXPECT_TRUE(ReplaceEntries(lock, {}));  // no registry stays no registry
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"SKARNV.LCK"}));
}

TEST_F(EntryFileTest, UpdatingReplacesNumberedEntriesAndAppendsInOneRewrite) {
  const EntryRecord D = Entry("Di", "Four", "555-000-0004", "9600");
  {
    EntryLock lock;
    const EntryRecord appended[] = {C};
    EXPECT_TRUE(UpdateEntries(lock, {}, appended));  // the first entries of a new registry
  }
  EXPECT_EQ(Registry(), std::vector{C});
  WriteRegistry({A, B, C});
  {
    EntryLock lock;
    // Numbers refer to the registry as it was before the update: {A, B, C} with 1 set to D and 3
    // set to B becomes {D, B, B}, and the appended A comes last.
    const NumberedEntry replaced[] = {{1, D}, {3, B}};
    const EntryRecord appended[] = {A};
    EXPECT_TRUE(UpdateEntries(lock, replaced, appended));
  }
  EXPECT_EQ(Registry(), (std::vector{D, B, B, A}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"SKARNV.DAT", "SKARNV.LCK"}));

  // Numbers out of order or past the last entry, or a list past the limit: nothing written.
  const std::vector<NumberedEntry> refused[] = {
      {{5, A}}, {{0, A}}, {{2, A}, {1, A}}, {{2, A}, {2, B}}};
  // Four entries are stored, so 5 is one too far and 0 is before the first. The two pairs show
  // that the numbers must rise strictly: 2 then 1 is refused, and so is 2 twice.
  for (const auto& replaced : refused) {
    EntryLock lock;
    EXPECT_FALSE(UpdateEntries(lock, replaced, {}));
  }
  {
    EntryLock lock;
    // The limit applies to the sum: 4 stored entries and 32764 new ones make 32768, one too many.
    const std::vector<EntryRecord> tooMany(MaxEntries - 3, C);
    EXPECT_FALSE(UpdateEntries(lock, {}, tooMany));
  }
  EXPECT_EQ(Registry(), (std::vector{D, B, B, A}));
}

// Every file operation of a rewrite, failed in turn: the door stops with the error's number,
// SKARNV.DAT is exactly as before, and the next rewrite works.
TEST(EntryFileFaults, AFailureAtAnyStepLeavesTheRegistryAsItWas) {
  const FaultyFiles::Operation operations[] = {
      FaultyFiles::Operation::Create, FaultyFiles::Operation::Open,  FaultyFiles::Operation::Read,
      FaultyFiles::Operation::Write,  FaultyFiles::Operation::Close, FaultyFiles::Operation::Erase,
      FaultyFiles::Operation::Rename, FaultyFiles::Operation::Sync,  FaultyFiles::Operation::Lock,
  };
  struct Rewrite {
    std::string_view name;
    bool (*run)();
    // An empty list here means that no SKARNV.DAT may exist after the rewrite.
    std::vector<EntryRecord> after;
  };
  const Rewrite rewrites[] = {
      {"append", [] { return AppendEntry(C); }, {A, B, C}},
      {"remove",
       [] {
         EntryLock lock;
         return RemoveEntry(lock, 1);
       },
       {B}},
      {"remove the last entry",
       [] {
         EntryLock lock;
         return RemoveEntry(lock, 1);
       },
       {}},
      {"append the first entry", [] { return AppendEntry(C); }, {C}},
      {"replace",
       [] {
         EntryLock lock;
         const EntryRecord entries[] = {C, B, A};
         return ReplaceEntries(lock, entries);
       },
       {C, B, A}},
      {"replace with none",
       [] {
         EntryLock lock;
         return ReplaceEntries(lock, {});
       },
       {}},
      {"update one and append one",
       [] {
         EntryLock lock;
         const NumberedEntry replaced[] = {{2, C}};
         const EntryRecord appended[] = {A};
         return UpdateEntries(lock, replaced, appended);
       },
       {A, C, A}},
  };
  for (const Rewrite& rewrite : rewrites) {
    for (auto operation : operations) {
      // A rewrite may call an operation fewer than four times. The planned failure then never
      // happens, and the round checks an ordinary successful run.
      for (int nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(std::string(rewrite.name) + ", operation " +
                     std::to_string(static_cast<int>(operation)) + " call " + std::to_string(nth));
        TemporaryDirectory dir;
        std::vector<EntryRecord> before{A, B};
        if (rewrite.name == "remove the last entry") before = {A};
        if (rewrite.name == "append the first entry") before = {};
        std::string bytes;
        for (const auto& e : before) {
          const EntryBytes record = EncodeEntry(e);
          bytes.append(record.begin(), record.end());
        }
        if (!before.empty()) dir.Write("SKARNV.DAT", bytes);

        FakeMachine machine;
        // The same error is planted whichever operation fails, so a stop must carry its number,
        // 101, as the exit code every time.
        machine.files.FailNth(operation, nth, DosErrors::DiskWrite);
        bool stopped = false;
        try {
          EXPECT_TRUE(rewrite.run());
        } catch (const DoorStopped& stop) {
          stopped = true;
          EXPECT_EQ(stop.exitCode, 101);
        }
        // Only the close that releases the lock may fail unnoticed: the data is in place by then.
        const bool failed = machine.files.Calls(operation) >= nth;
        // The call count tells whether the planted failure was reached: with nth 3 and two calls
        // made, nothing failed and the door must not have stopped.
        if (operation != FaultyFiles::Operation::Close) {
          EXPECT_EQ(stopped, failed);
        }
        if (!failed) {
          EXPECT_FALSE(stopped);
        }
        // Without this check, a rewrite that never flushed would pass, since its Sync failure
        // would simply not occur. A rewrite that ends with no registry has no new file to flush
        // and is left out.
        if (operation == FaultyFiles::Operation::Sync && nth == 1 && !rewrite.after.empty()) {
          EXPECT_TRUE(failed) << "the new registry took the old one's place without being flushed";
        }
        std::string after;
        for (const auto& e : rewrite.after) {
          const EntryBytes record = EncodeEntry(e);
          after.append(record.begin(), record.end());
        }
        // Nothing in between is accepted: the bytes are the complete old file or the complete new
        // one.
        const std::string expected = stopped ? bytes : after;
        EXPECT_EQ(dir.Has("SKARNV.DAT"), !expected.empty());
        EXPECT_EQ(dir.Read("SKARNV.DAT"), expected);
        if (stopped) {
          // A failed rewrite takes back the companion files it made: a full disk is left as
          // full as it was.
          EXPECT_FALSE(dir.Has("SKARNV.$$$"));
          EXPECT_FALSE(dir.Has("SKARNV.%%%"));
        }
        if (stopped) {  // whatever the failed run left behind, the next one goes through
          // The failure was planted for one call, so the second run on the same machine meets
          // none. It starts from the restored old registry and must therefore reach the same
          // result.
          EXPECT_TRUE(rewrite.run());
          EXPECT_EQ(dir.Read("SKARNV.DAT"), after);
          EXPECT_FALSE(dir.Has("SKARNV.$$$"));
          EXPECT_FALSE(dir.Has("SKARNV.%%%"));
        }
      }
    }
  }
}

// A rewrite that reads the registry for its caller and then changes nothing never fails on
// its new file: a failure to make or fill it counts only when the rewrite is finished.
TEST(EntryRewriteFaults, TheNewFileFailsTheRewriteOnlyWhenItIsFinished) {
  for (auto operation : {FaultyFiles::Operation::Create, FaultyFiles::Operation::Write}) {
    for (bool finish : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + (finish ? " finished" : ""));
      TemporaryDirectory dir;
      std::string bytes;
      for (const auto& e : {A, B}) {
        const EntryBytes record = EncodeEntry(e);
        bytes.append(record.begin(), record.end());
      }
      dir.Write("SKARNV.DAT", bytes);
      // The lock file exists beforehand so that the first Create to fail is the one for the new
      // registry file, not one for the lock.
      dir.Write("SKARNV.LCK", "");
      FakeMachine machine;
      machine.files.FailNth(operation, 1, DosErrors::DiskWrite);
      std::vector<EntryRecord> seen;
      bool stopped = false;
      try {
        EntryLock lock;
        // Declared after the lock and so destroyed before it, whether the block ends normally or
        // by DoorStopped: the rewrite is given up while the lock is still held.
        EntryRewrite rewrite(lock);
        // CopyAll passes blocks that may hold several records, so the callback steps through each
        // in units of EntryRecordSize.
        rewrite.CopyAll([&](std::span<const std::uint8_t> block) {
          for (std::size_t at = 0; at < block.size(); at += EntryRecordSize)
            seen.push_back(DecodeEntry(std::span<const std::uint8_t, EntryRecordSize>(
                block.data() + at, EntryRecordSize)));
        });
        const EntryRecord appended[] = {C};
        if (finish) {
          EXPECT_TRUE(rewrite.Finish({}, appended));
        }
      } catch (const DoorStopped& stop) {
        stopped = true;
        EXPECT_EQ(stop.exitCode, 101);
      }
      // Both entries reach the callback even though making or filling the new file has failed.
      EXPECT_EQ(seen, (std::vector{A, B}));
      EXPECT_EQ(stopped, finish);
      EXPECT_EQ(dir.Read("SKARNV.DAT"), bytes);
      EXPECT_FALSE(dir.Has("SKARNV.%%%"));
    }
  }
}

}  // namespace
