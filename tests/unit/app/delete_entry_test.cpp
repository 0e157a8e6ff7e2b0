// Deleting an entry: switched off, the number asked for, ownership, the confirmation, and an
// entry changed by another node between the search and the caller's yes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/operations.h"
#include "base/session.h"
#include "base/settings.h"
#include "tests/support/registry_fixture.h"

namespace {

// Runs DeleteEntry on small registries and compares the dialogue, the entries left and the log. A
// table covers the setting, the number typed, ownership and the confirmation, each case starting
// from files written afresh. The last two tests let another node change the registry between the
// caller's number and the yes, which shows that the entry is checked again before it is removed.
class DeleteEntryTest : public RegistryTest {};

const EntryRecord Ann = Entry("Ann Smith", "Ann's Board");
const EntryRecord Bob = Entry("Bob", "Bob's Board");
const EntryRecord AnnAgain = Entry("ann SMITH  ", "Ann's Other Board");  // hers too
// The order matters: callers type the position counted from 1, so 2 is Bob's entry and 4 is one
// beyond the last.
const std::vector<EntryRecord> Three{Ann, Bob, AnnAgain};

// Logged once the number is asked for; with deleting off or no entry file, nothing is logged.
constexpr std::string_view Entered = " Entered Deletion Section.";

struct DeleteCase {
  std::string_view name;
  // Only N and n switch deleting off here; an empty text and "x" leave it on.
  std::string_view deleting;
  // Counts for entries of other callers: 99 is refused Bob's entry, 100 may delete it.
  std::int16_t level;
  std::optional<std::vector<EntryRecord>> before;  // nullopt: no SKARNV.DAT
  std::string keys;
  std::string dialogue;
  // nullopt: SKARNV.DAT must be gone, not left behind empty.
  std::optional<std::vector<EntryRecord>> after;
  // Empty means that no log file may exist at all.
  std::vector<std::string> log;
};

// Enter alone, 0 and a text that is no number all return quietly, while -1 and 4 get the message
// {32}. A refused attempt on another's entry is logged with its number; a caller's own no is not.
TEST_F(DeleteEntryTest, Dialogues) {
  const std::string finish(FinishKey);
  const DeleteCase cases[] = {
      {"N switches deleting off", "N", 20, Three, finish, "{33}{F}", Three, {}},
      {"n switches deleting off too", "n", 20, Three, finish, "{33}{F}", Three, {}},
      {"no entry file", "Y", 20, std::nullopt, finish, "{31}{F}", std::nullopt, {}},
      {"Enter alone returns after one empty line",
       "",
       20,
       Three,
       "\r",
       "{28}\r\n\r\n",
       Three,
       {std::string(Entered)}},
      {"0 returns after one empty line",
       "x",
       20,
       Three,
       "0\r",
       "{28}0\r\n\r\n",
       Three,
       {std::string(Entered)}},
      {"a text that is no number is 0",
       "Y",
       20,
       Three,
       "two\r",
       "{28}two\r\n\r\n",
       Three,
       {std::string(Entered)}},
      {"-1 is no entry", "Y", 20, Three, "-1\r", "{28}-1\r\n{32}", Three, {std::string(Entered)}},
      {"one beyond the last is no entry",
       "Y",
       20,
       Three,
       "4\r",
       "{28}4\r\n{32}",
       Three,
       {std::string(Entered)}},
      {"the caller's own entry goes after Y",
       "Y",
       20,
       Three,
       "1\rY",
       "{28}1\r\n{29}Y\r\n{30}{22}",
       std::vector{Bob, AnnAgain},
       {std::string(Entered), " Deleted Entry #1."}},
      {"ownership ignores letter case and trailing blanks",
       "Y",
       20,
       Three,
       "3\ry",
       "{28}3\r\n{29}Y\r\n{30}{22}",
       std::vector{Ann, Bob},
       {std::string(Entered), " Deleted Entry #3."}},
      {"another caller's entry is refused below the sysop level",
       "Y",
       99,
       Three,
       "2\r" + finish,
       "{28}2\r\n{34}{F}",
       Three,
       {std::string(Entered), " Attempted To Delete Entry #2."}},
      {"at the sysop level any entry may go",
       "Y",
       100,
       Three,
       "2\rY",
       "{28}2\r\n{29}Y\r\n{30}{22}",
       std::vector{Ann, AnnAgain},
       {std::string(Entered), " Deleted Entry #2."}},
      {"Enter at the confirmation means no",
       "Y",
       20,
       Three,
       "1\r\r",
       "{28}1\r\n{29}N\r\n\r\n",
       Three,
       {std::string(Entered)}},
      {"n keeps the entry; other keys are dropped",
       "Y",
       20,
       Three,
       "1\rq n",
       "{28}1\r\n{29}N\r\n\r\n",
       Three,
       {std::string(Entered)}},
      {"deleting the only entry leaves no entry file",
       "Y",
       20,
       std::vector{Ann},
       "1\rY",
       "{28}1\r\n{29}Y\r\n{30}{22}",
       std::nullopt,
       {std::string(Entered), " Deleted Entry #1."}},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    std::filesystem::remove(dir.Path() / "SKARNV.DAT");
    if (c.before) WriteRegistry(*c.before);
    Settings.DeleteEnabled = c.deleting;
    SessionInfo.SecurityLevel = c.level;
    SessionInfo.UserName = "Ann Smith  ";  // as a drop file pads it

    Run(DeleteEntry, c.keys);
    EXPECT_EQ(Take(), Expand(c.dialogue));
    // Checked in both directions, so a file that should have vanished fails the case too.
    EXPECT_EQ(Has("SKARNV.DAT"), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(Registry(), *c.after);
    }
    if (c.log.empty()) {
      EXPECT_FALSE(Has("SKARNV.LOG"));
    } else {
      EXPECT_EQ(LogLines(), c.log);
    }
    // No file of this name may stay behind, whether an entry was deleted or not.
    EXPECT_FALSE(Has("SKARNV.%%%"));
  }
}

TEST_F(DeleteEntryTest, AfterTheLastEntryIsGoneListingAndDeletingFindNothing) {
  WriteRegistry({Ann});
  Run(DeleteEntry, "1\rY");
  // Drops the deletion's dialogue, so that the next comparison sees the listing alone.
  Take();
  Run(ListEntries, FinishKey);
  EXPECT_EQ(Take(), Expand("{4}{F}"));
  Run(DeleteEntry, FinishKey);
  EXPECT_EQ(Take(), Expand("{31}{F}"));
}

// The caller chose 2 when it was Bob's entry. With entry 1 gone, 2 is AnnAgain, and deleting by
// number alone would remove the wrong one; instead {32} follows {30} and both entries stay.
TEST_F(DeleteEntryTest, AnEntryMovedByAnotherNodeBeforeTheYesIsNotDeleted) {
  WriteRegistry(Three);
  WhenIdle([] {  // another caller deletes entry 1, so entry 2 is now AnnAgain
    // Held only inside this function, so it is released before the door goes on to the caller's Y.
    EntryLock lock;
    ASSERT_TRUE(RemoveEntry(lock, 1));
  });
  fake.keyboard.Type("2\r");
  Later("Y");
  // At this level any entry may go, so ownership cannot be what stops the deletion.
  SessionInfo.SecurityLevel = 100;
  Run(DeleteEntry, "");
  EXPECT_EQ(Take(), Expand("{28}2\r\n{29}Y\r\n{30}{32}"));
  EXPECT_EQ(Registry(), (std::vector{Bob, AnnAgain}));
  EXPECT_EQ(LogLines(), std::vector<std::string>{std::string(Entered)});
}

// An addition at the end leaves number 2 as Bob's entry, so a registry that merely grew must not
// block the yes, and the new entry must survive the deletion.
TEST_F(DeleteEntryTest, AnEntryAddedBehindItDoesNotStopTheDeletion) {
  WriteRegistry(Three);
  WhenIdle([] { ASSERT_TRUE(AppendEntry(Entry("Cy", "Cy's Board"))); });
  fake.keyboard.Type("2\r");
  Later("Y");
  SessionInfo.SecurityLevel = 100;
  Run(DeleteEntry, "");
  EXPECT_EQ(Take(), Expand("{28}2\r\n{29}Y\r\n{30}{22}"));
  EXPECT_EQ(Registry(), (std::vector{Ann, AnnAgain, Entry("Cy", "Cy's Board")}));
}

}  // namespace
