// The registry reached from the main menu in a whole local visit.
#include <gtest/gtest.h>

#include "tests/support/door_visit.h"

namespace {

// The first "1" is followed by a bare Enter, which cancels, and the second by "y". That is why the
// log has two "Entered Deletion Section" lines but one "Deleted".
TEST(RegistryVisit, AddListCancelDeleteAndListAgainFromTheMenu) {
  DoorVisit visit;
  visit.machine.keyboard.Type(
      "Ada Lovelace\r"
      "e"
      "Analytical BBS\r"
      "5551234567\r"
      "9600\r"
      "\r\r\r"
      "\r"
      "r"
      "\r"
      " "
      "d"
      "1\r"
      "\r"
      "d"
      "1\r"
      "y"
      "r"
      " "
      "q");
  EXPECT_EQ(visit.Run(), 0);
  EXPECT_TRUE(visit.machine.keyboard.Empty());
  auto log = visit.LogLines();
  // The first and last lines carry the time and are overwritten before the comparison; this
  // assertion makes front and back valid.
  ASSERT_EQ(log.size(), 8u);
  log.front() = "entered";
  log.back() = "exited";
  EXPECT_EQ(log,
            (std::vector<std::string>{"entered", " Added Entry To Database.", " Read Entries.",
                                      " Entered Deletion Section.", " Entered Deletion Section.",
                                      " Deleted Entry #1.", " Read Entries.", "exited"}));
  // Deleting the last entry removes the data file, while the lock file stays.
  EXPECT_FALSE(visit.dir.Has("SKARNV.DAT"));
  EXPECT_TRUE(visit.dir.Has("SKARNV.LCK"));
}

}  // namespace
