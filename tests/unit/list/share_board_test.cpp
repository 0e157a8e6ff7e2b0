// The board echo's message text and state file: what one board writes the other reads
// field for field, and what a stranger writes is cut, cleaned or refused with its reason.
#include "tools/list/share_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/list/export_board.h"
#include "tools/list/share_state.h"

namespace {

TEST(UtcTime, WritesAndReadsIsoTimes) {
  struct Case {
    std::int64_t seconds;
    std::string_view text;
  };
  // 951782400 is 11016 whole days, and falls on a 29 February because 2000 is divisible by 400.
  // 4102444799 is the last second before 2100 and is more than a signed 32-bit number holds
  // (2147483647).
  const Case cases[] = {{0, "1970-01-01T00:00:00Z"},
                        {951782400, "2000-02-29T00:00:00Z"},
                        {1798188000, "2026-12-25T08:40:00Z"},
                        {4102444799, "2099-12-31T23:59:59Z"}};
  for (const Case& c : cases) {
    EXPECT_EQ(UtcTimeText(c.seconds), c.text);
    EXPECT_EQ(ParseUtcTime(c.text), c.seconds);
  }
  // In turn: a day its month does not have, hour 24, a blank in place of the 'T', no 'Z', and a
  // short year without seconds. None is rounded or completed to a near valid time.
  for (std::string_view bad : {"2026-02-30T00:00:00Z", "2026-12-25T24:00:00Z",
                               "2026-12-25 08:40:00Z", "2026-12-25T08:40:00", "26-12-25T08:40Z"})
    EXPECT_FALSE(ParseUtcTime(bad)) << bad;
}

// A message in the form the reader gives back, so it must survive the trip with nothing changed.
// about[1] stays empty between two filled lines, which shows that the third does not move up.
BoardMessage Anchor() {
  BoardMessage b;
  b.id = "2:9/1#7";
  b.updated = 1798188000;
  b.name = "The Rusty Anchor";
  b.address = "telnet://bbs.example.org:2323";
  b.speed = "33600";
  b.about[0] = "Door games";
  b.about[2] = "\xb3 ANSI \xb3";  // code page 437 bytes pass as they are
  return b;
}

TEST(BoardText, ReadsBackWhatItWrites) {
  // The second message is a deletion with a phone number. It still carries its other fields, and
  // they must come back as well.
  for (BoardMessage b : {Anchor(), [] {
                           BoardMessage phone = Anchor();
                           phone.address = "555-123-4567";
                           phone.deleted = true;
                           return phone;
                         }()}) {
    const BoardRead read = ReadBoardLines(BoardLines(b));
    ASSERT_TRUE(read.board) << read.error;
    EXPECT_EQ(*read.board, b);
    // Text this side wrote itself must need no cleaning; the 0xB3 bytes in about[2] in particular
    // are not taken for control bytes.
    EXPECT_TRUE(read.notes.empty());
  }
}

TEST(BoardText, AFieldCannotCarryALineEndIntoAnotherKey) {
  BoardMessage b = Anchor();
  // Message text ends its lines with CR, so a CR written out inside the name would make "Deleted:
  // yes" a line of its own and turn the entry into a deletion. After the trip the CR is gone and
  // the words remain part of the name.
  b.name = "Evil\rDeleted: yes";
  const std::vector<std::string> lines = BoardLines(b);
  const BoardRead read = ReadBoardLines(lines);
  ASSERT_TRUE(read.board);
  EXPECT_FALSE(read.board->deleted);
  EXPECT_EQ(read.board->name, "EvilDeleted: yes");
}

std::vector<std::string> With(std::vector<std::string> lines) {
  // The three lines an entry starts with, all valid, so that a case built on them is decided by
  // the lines it adds.
  std::vector<std::string> all = {"Format: skarnvik-board 1", "Id: 2:9/3#1",
                                  "Updated: 2026-12-25T08:40:00Z"};
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

TEST(BoardText, CleansCutsAndNormalisesWhatAStrangerSends) {
  // Keys count in any letter case, and blanks or tabs around a value are dropped. The speed
  // literal is split because "\x0700" would be read as one escape; without its control byte 0x07
  // the value is 9600. The address gets lower case, loses its last dot and gains telnet's port 23.
  const BoardRead read = ReadBoardLines(
      With({"NAME:\t" + std::string(70, 'n') + " ", "address: TELNET://BBS.Example.ORG.",
            "Speed: 96\x07"
            "00",
            "About1: " + std::string(80, 'a'), "Colour: blue", "a line without a key"}));
  ASSERT_TRUE(read.board) << read.error;
  EXPECT_EQ(read.board->name, std::string(50, 'n'));
  EXPECT_EQ(read.board->address, "telnet://bbs.example.org:23");
  EXPECT_EQ(read.board->speed, "9600");
  EXPECT_EQ(read.board->about[0].size(), 62u);
  // The list is compared whole, so it also shows what gives no note: the unknown key, the line
  // without a key, and the address put into its usual form.
  EXPECT_EQ(read.notes,
            (std::vector<std::string>{"name: cut to 50 characters", "speed: control bytes dropped",
                                      "about1: cut to 62 characters"}));
  // A text another program wrote in UTF-8 (its CHRS kludge says so) is stored as code page 437.
  const BoardRead utf8 =
      ReadBoardLines(With({"Name: Caf\u00e9 \u256c \u4e2d", "Address: telnet://a.org"}), true);
  // The true in the call marks the lines as UTF-8: U+00E9 becomes 0x82, U+256C becomes 0xCE, and
  // U+4E2D, which code page 437 does not have, becomes '?'.
  ASSERT_TRUE(utf8.board);
  EXPECT_EQ(utf8.board->name, "Caf\x82 \xce ?");
  EXPECT_EQ(utf8.notes.size(), 1u);
  const BoardRead phone = ReadBoardLines(With({"Name: x", "Address: (555) 123.4567"}));
  ASSERT_TRUE(phone.board);
  EXPECT_EQ(phone.board->address, "555-123-4567");
}

TEST(BoardText, RefusesWhatIsNotABoardEntry) {
  struct Case {
    std::string_view why;
    std::vector<std::string> lines;
  };
  // A repeated key refuses the entry; neither the first nor the last value wins. The overlong id
  // has 65 characters.
  const Case cases[] = {
      {"no format line", {"Id: 2:9/3#1", "Updated: 2026-12-25T08:40:00Z", "Name: x"}},
      {"another format", {"Format: skarnvik-board 2", "Id: x", "Updated: 2026-12-25T08:40:00Z"}},
      {"no address", With({"Name: x"})},
      {"a bad address", With({"Name: x", "Address: telnet://exa mple.org"})},
      {"no name", With({"Address: telnet://a.org:23"})},
      {"a key twice", With({"Name: x", "Name: y", "Address: telnet://a.org:23"})},
      {"a bad deleted flag", With({"Name: x", "Address: telnet://a.org:23", "Deleted: maybe"})},
      {"no time", {"Format: skarnvik-board 1", "Id: x", "Name: x", "Address: 555-123-4567"}},
      {"a blank in the id",
       {"Format: skarnvik-board 1", "Id: 2:9/3 1", "Updated: 2026-12-25T08:40:00Z"}},
      {"an overlong id",
       {"Format: skarnvik-board 1", "Id: " + std::string(65, 'i'),
        "Updated: 2026-12-25T08:40:00Z"}},
  };
  for (const Case& c : cases) {
    const BoardRead read = ReadBoardLines(c.lines);
    EXPECT_FALSE(read.board) << c.why;
    // Only the presence of a reason is checked, so its wording may change without touching this
    // test.
    EXPECT_NE(read.error, "") << c.why;
  }
  // A deletion needs only its id and time.
  EXPECT_TRUE(ReadBoardLines(With({"Deleted: YES"})).board);
}

// The fixed speed matters to the tracking test, which changes it to 33600 to get an entry that
// differs from its record.
EntryRecord Entry(std::string owner, std::string name, std::string phone) {
  EntryRecord e;
  e.OwnerName = owner;
  e.Answer1 = name;
  e.EntryPhone = phone;
  e.Answer2 = "14400";
  return e;
}

TEST(ShareStateFile, ReadsBackWhatItWrites) {
  ShareState state;
  state.origin = "2:9/1";
  // Above 2147483647, so a serial that passed through a signed 32-bit number would not come back
  // the same.
  state.serial = 4000000000u;
  state.nextId = 12;
  // The values hold what a line of blank-separated words would lose if written plainly: a tab,
  // blanks, a '%', a byte above 0x7F and empty fields.
  state.records = {{"2:9/1#3", 1798188000, "", "00ff00ff00ff00ff", "SYSOP\tphone:5551234567",
                    "A name with blanks % and \xb3", "555-123-4567"},
                   {"2:9/2#1", 5, "2:9/2", "0123456789abcdef", "BOARD B\ttelnet://b.org:23", "",
                    "telnet://b.org:23"}};
  state.seen = {"2:9/2 0000000a", "2:9/2 0000000b"};
  const ShareStateRead read = DecodeShareState(EncodeShareState(state));
  ASSERT_TRUE(read.state) << read.error;
  EXPECT_EQ(*read.state, state);
  // Refused are an empty file, another format number, a serial that is no number, an entry with
  // too few fields, and '%' escapes with wrong or missing hex digits.
  for (std::string_view bad :
       {"", "skarnvik-share 2\n", "skarnvik-share 1\nserial x\n", "skarnvik-share 1\nentry a b\n",
        "skarnvik-share 1\nseen %zz\n", "skarnvik-share 1\nseen %4\n"})
    EXPECT_FALSE(DecodeShareState(bad).state) << bad;
}

TEST(ShareTracking, FindsEntriesByFingerprintThenByIdentity) {
  const EntryRecord a = Entry("Sysop", "Alpha", "telnet://a.org:23");
  const EntryRecord b = Entry("Kim", "Beta", "555-123-4567");
  EntryRecord bChanged = b;
  bChanged.Answer2 = "33600";
  // The records stand in another order than the entries, so matching by position would fail.
  const std::vector<ShareRecord> records = {
      {"id-b", 0, "", EntryFingerprint(b), EntryIdentity(b), "", ""},
      {"id-a", 0, "", EntryFingerprint(a), EntryIdentity(a), "", ""},
      {"id-gone", 0, "", "ffffffffffffffff", "X\tname:gone", "", ""}};
  // Two copies of the same entry: one is Alpha's record, the other is new.
  const std::vector<EntryRecord> entries = {a, bChanged, a};
  const EntryTracking t = TrackEntries(entries, records);
  // recordOf has one element for each entry and entryOf one for each record, with -1 for no
  // partner. Entry 0 has the fingerprint of record 1; entry 1 has a new speed, so only its
  // identity leads to record 0; entry 2 finds Alpha's record already taken.
  EXPECT_EQ(t.recordOf, (std::vector<int>{1, 0, -1}));
  EXPECT_EQ(t.entryOf, (std::vector<int>{1, 0, -1}));
  // The owner is part of the identity: another caller's entry for the same board is not it.
  EXPECT_NE(EntryIdentity(b), EntryIdentity(Entry("Lee", "Beta", "555-123-4567")));
  // Owners are compared without regard to case or blanks at the end, and phone numbers without
  // regard to how the digits are separated.
  EXPECT_EQ(EntryIdentity(Entry("kim  ", "Beta", "555 123 4567")), EntryIdentity(b));
}

}  // namespace
