// A visit that adds and deletes while the disk fails under it, at every write in turn: the
// run-time error each time, the registry in a good state byte for byte, no companion file
// left filling the disk, and a log that ends in a whole line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/entry_file.h"
#include "tests/support/door_visit.h"

namespace {

const std::string Keys =
    "Ada Lovelace\r"
    "e"
    "Analytical BBS\r"
    "5551234567\r"
    "9600\r"
    "\r\r\r"
    "\r"
    "d"
    "1\r"
    "y"
    "q";

std::string Record(const std::string& owner, const std::string& answer) {
  EntryRecord entry;
  entry.OwnerName = owner;
  entry.Answer1 = answer;
  entry.EntryPhone = "555-000-0000";
  entry.Answer2 = "300";
  const EntryBytes bytes = EncodeEntry(entry);
  return std::string(bytes.begin(), bytes.end());
}

struct Fault {
  const char* name;
  void (*inject)(FaultyFiles&, int nth);
  int exitCode;
};

const Fault Faults[] = {
    {"the disk is full",
     [](FaultyFiles& f, int nth) {
       f.FailNth(FaultyFiles::Operation::Write, nth, DosErrors::DiskFull);
     },
     101},
    {"a short write on a full disk", [](FaultyFiles& f, int nth) { f.ShortWriteNth(nth, 7); }, 101},
    {"an I/O error",
     [](FaultyFiles& f, int nth) {
       f.FailNth(FaultyFiles::Operation::Write, nth, DosErrors::GeneralFailure);
     },
     162},
};

class DiskFullVisit : public ::testing::Test {
 protected:
  void Prepare(DoorVisit& visit) const {
    visit.dir.Write("SKARNV.DAT", before_);
    visit.dir.Write("SKARNV.LOG", "Someone Exited Skarnvik At 01:02:03 On 03/14/1996\r\n");
    visit.machine.keyboard.Type(Keys);
  }
  const std::string before_ = Record("Bob", "One") + Record("Cy", "Two");
};

TEST_F(DiskFullVisit, EveryWriteFailingInTurnLeavesEverythingWhole) {
  int writes = 0;
  std::string deleted;
  {
    DoorVisit visit;
    Prepare(visit);
    ASSERT_EQ(visit.Run(), 0);
    writes = visit.machine.files.Calls(FaultyFiles::Operation::Write);
    deleted = visit.dir.Read("SKARNV.DAT");
    ASSERT_EQ(deleted.size(), 2 * EntryRecordSize);
  }
  const std::regex wholeLine(
      "(Someone|Ada Lovelace) (Entered|Exited) Skarnvik At \\d\\d:\\d\\d:\\d\\d On "
      "\\d\\d/\\d\\d/\\d{4}| Added Entry To Database\\.| Entered Deletion Section\\."
      "| Deleted Entry #1\\.");
  for (const Fault& fault : Faults) {
    for (int nth = 1; nth <= writes; ++nth) {
      SCOPED_TRACE(std::string(fault.name) + " at write " + std::to_string(nth));
      DoorVisit visit;
      Prepare(visit);
      fault.inject(visit.machine.files, nth);
      EXPECT_EQ(visit.Run(), fault.exitCode);
      EXPECT_FALSE(visit.dir.Has("SKARNV.$$$"));
      EXPECT_FALSE(visit.dir.Has("SKARNV.%%%"));
      const std::string registry = visit.dir.Read("SKARNV.DAT");
      // As before, after the add (the new entry behind Cy), or after the deletion.
      const bool good = registry == before_ || registry == deleted ||
                        (registry.size() == 3 * EntryRecordSize &&
                         registry.compare(0, before_.size(), before_) == 0);
      EXPECT_TRUE(good) << "SKARNV.DAT of " << registry.size() << " bytes is no state it had";
      const std::string log = visit.dir.Read("SKARNV.LOG");
      ASSERT_GE(log.size(), 2u);
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "the log ends in a torn line";
      std::size_t at = 0;
      for (std::size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        EXPECT_TRUE(std::regex_match(line, wholeLine)) << "not a whole line: " << line;
      }
      // The exit procedure ran: the status area is cleared.
      EXPECT_EQ(visit.machine.Row(24).find_first_not_of(' '), std::string::npos);
    }
  }
}

}  // namespace
