// Whole visits with configuration line 11: NET and BOTH add a board by its net address, the
// listing shows it, a bad address is refused; PHONE, an empty line and no line at all give the
// caller exactly the bytes of a door that never heard of net addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"
#include "tests/support/registry_fixture.h"

namespace {

// Cuts the data file into records of fixed size and decodes them in file order, so index 0 is the
// board added first.
std::vector<EntryRecord> RegistryIn(const DoorVisit& visit) {
  const std::string bytes = visit.dir.Read("SKARNV.DAT");
  std::vector<EntryRecord> entries;
  // The condition asks for a whole record, so leftover bytes at the end are skipped and the copy
  // never reads past the string.
  for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize) {
    EntryBytes record{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), EntryRecordSize, record.begin());
    entries.push_back(DecodeEntry(record));
  }
  return entries;
}

struct RemoteAdd {
  std::string sent;  // what the caller received, colour and cursor sequences left out
  std::vector<EntryRecord> registry;
};

// A remote caller's visit with a line 11 and the caller's keys.
RemoteAdd VisitWith(const std::string& line11, std::string_view keys) {
  DoorVisit visit;
  visit.dir.Write("SKARNV.CFG", ConfigText() + line11);
  visit.dir.Write("DOOR.SYS", DoorSysText(true));
  FakeLine line{visit.machine, 1};
  line.caller.TypeAt(1s, keys);
  EXPECT_EQ(visit.Run({"SKARNV.CFG"}), 0);
  // No arrival left means the door took every key. A prompt more or fewer than the test expects
  // would shift the keys and tend to show up here.
  EXPECT_FALSE(line.caller.NextArrival().has_value()) << "keys left unread";
  const auto log = visit.LogLines();
  // The size is tested first, so log[1] is not read from a shorter log.
  EXPECT_TRUE(log.size() >= 2 && log[1] == " Added Entry To Database.");
  // Colour and cursor sequences are taken out so that a search can match text that they would
  // otherwise split.
  return {WithoutSequences(line.caller.sent), RegistryIn(visit)};
}

bool Shows(const RemoteAdd& visit, std::string_view text) {
  return visit.sent.find(text) != std::string::npos;
}

TEST(NetAddressVisit, NetAddsByAddressRefusesABadOneAndListsItWhole) {
  // A refused address stays in the field for editing. Twelve Backspaces take ".example.com" off
  // "bbs..example.com" and leave "bbs.", so the next keys make "bbs.example.com:99999". Five more
  // remove the port digits, and 2323 completes the address.
  const RemoteAdd visit = VisitWith("NET\r\n",
                                    "e"
                                    "Analytical BBS\r"
                                    "bbs..example.com\r"  // refused: an empty label
                                    "\b\b\b\b\b\b\b\b\b\b\b\b"
                                    "example.com:99999\r"  // refused: the port
                                    "\b\b\b\b\b2323\r"
                                    "33600\r"
                                    "\r\r\r"
                                    "\r"
                                    "r"
                                    "\r"
                                    " "
                                    "q");
  ASSERT_EQ(visit.registry.size(), 1u);
  EXPECT_EQ(visit.registry[0].EntryPhone.View(), "telnet://bbs.example.com:2323");
  EXPECT_EQ(visit.registry[0].OwnerName.View(), "Ada Lovelace");
  EXPECT_FALSE(Shows(visit, "phone number"));
  // The text after the second prompt is the refused entry shown again, which the Backspaces then
  // work on.
  EXPECT_TRUE(Shows(visit,
                    "> bbs..example.com\r\n"
                    "That is not a host name, an IPv4 address or an [IPv6] address.\r\n"
                    "Its telnet address (host or host:port, Enter alone to stop):\r\n"
                    "> bbs..example.com"))
      << visit.sent;
  EXPECT_TRUE(Shows(visit, "The port after the colon must be a number from 1 to 65535.\r\n"))
      << visit.sent;
  EXPECT_TRUE(Shows(visit, "Address     : telnet://bbs.example.com:2323\r\n")) << visit.sent;
}

TEST(NetAddressVisit, BothLetsTheCallerChooseEachTime) {
  const RemoteAdd visit = VisitWith("both\r\n",
                                    "e"
                                    "Dial-up Board\r"
                                    "p"
                                    "5551234567\r"
                                    "2400\r"
                                    "\r\r\r"
                                    "\r"
                                    "e"
                                    "Net Board\r"
                                    "n"
                                    "[2001:DB8::1]\r"
                                    "33600\r"
                                    "\r\r\r"
                                    "\r"
                                    "r"
                                    "\r"
                                    "\r"
                                    " "
                                    "q");
  ASSERT_EQ(visit.registry.size(), 2u);
  EXPECT_EQ(visit.registry[0].EntryPhone.View(), "555-123-4567");
  // The address was typed in capitals and without a port: it is stored in lower case with port 23
  // added.
  EXPECT_EQ(visit.registry[1].EntryPhone.View(), "telnet://[2001:db8::1]:23");
  EXPECT_TRUE(Shows(visit, "(10 digits): 555-123-4567\r\n")) << visit.sent;
  EXPECT_TRUE(Shows(visit, "Phone       : 555-123-4567\r\n")) << visit.sent;
  EXPECT_TRUE(Shows(visit, "Address     : telnet://[2001:db8::1]:23\r\n")) << visit.sent;
}

// Every byte a remote caller receives during a visit that adds and lists a board.
std::string CallerBytes(const std::string& line11) {
  DoorVisit visit;
  // Date and time are fixed so that anything in the output that depends on them is equal in every
  // run compared.
  visit.machine.clock.date = {2026, 12, 22};
  visit.machine.clock.SetTime(9, 5, 7);
  visit.dir.Write("SKARNV.CFG", ConfigText() + line11);
  visit.dir.Write("DOOR.SYS", DoorSysText(true));
  FakeLine line{visit.machine, 1};
  line.caller.TypeAt(1s,
                     "e"
                     "Analytical BBS\r"
                     "5551234567\r"
                     "9600\r"
                     "\r\r\r"
                     "\r"
                     "r"
                     "\r"
                     " "
                     "q");
  EXPECT_EQ(visit.Run({"SKARNV.CFG"}), 0);
  // Makes sure the board was really added, since two visits that failed alike would also send
  // equal bytes.
  EXPECT_EQ(RegistryIn(visit).size(), 1u);
  // The bytes are returned raw, sequences included, because the comparison is meant to catch a
  // change of colour or cursor movement too.
  return line.caller.sent;
}

TEST(NetAddressVisit, PhoneEmptyOrMissingLineElevenKeepsEveryByte) {
  const std::string tenLines = CallerBytes("");
  // Shows that the yardstick itself took the phone number path.
  EXPECT_NE(tenLines.find("555-123-4567"), std::string::npos);
  // The variants also cover lower case and a last line without a line end.
  for (const char* line11 : {"PHONE\r\n", "\r\n", "phone\r\n", "PHONE"}) {
    SCOPED_TRACE(line11);
    EXPECT_EQ(CallerBytes(line11), tenLines);
  }
}

}  // namespace
