// Adding an entry: the dialogue, the phone editor and what ends up in the registry and log.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/operations.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "tests/support/registry_fixture.h"

namespace {

// Scripts a caller's keys, runs AddEntry in the fixture's directory, and compares the dialogue,
// the records in SKARNV.DAT and the lines in SKARNV.LOG. Two tables walk the questions, one for
// phone numbers and one for net addresses, and both use the same answers for the questions after
// the address. The later tests prepare the registry first, to try its order, its capacity and a
// save that fails. Expected dialogues hold marks such as {15} and pass through Expand before they
// are compared; the keys end with FinishKey where the dialogue ends with {F}.
class AddEntryTest : public RegistryTest {};

// The answers after the phone number, typed and then shown.
constexpr std::string_view RestKeys = "33600\rFiles\rGames\r\r";
// RestKeys answers four questions, the last with Enter alone, and stops short of the save question
// {25}, so each case adds its own key there. The first of the four cannot be left empty: Enter
// alone at {17} ends the dialogue.
constexpr std::string_view RestShown = "{17}33600\r\n{18}Files\r\n{19}Games\r\n{20}\r\n";

struct AddCase {
  std::string_view name;
  // Goes into SessionInfo.SecurityLevel: 10 just meets the minimum, 9 falls one short.
  std::int16_t level;
  std::string keys;
  std::string dialogue;
  // With no value, neither SKARNV.DAT nor SKARNV.LOG may exist after the run.
  std::optional<EntryRecord> saved;
};

// Joins literals, views and strings, which + alone does not do for two views. Splitting a text
// also ends a hex escape: in "\x7f51234567" the digits would be read as part of the escape, so the
// pieces after \x7f start a new literal.
std::string S(std::string_view a, std::string_view b = "", std::string_view c = "") {
  return std::string(a) + std::string(b) + std::string(c);
}

// The phone field is kept with its dashes although only the ten digits are typed. The last field
// is the fourth answer, left empty by RestKeys.
const EntryRecord Saved =
    Entry("Ann Smith", "Skarn BBS", "555-123-4567", "33600", "Files", "Games", "");

// The editor writes a dash as soon as the third or sixth digit is in, so Backspace there must
// remove two characters: 123 shows "123-", Backspace leaves 12, and 45678901 completes
// 124-567-8901. The length case types one character too many in three fields: 51 for the name, 16
// at {17} and 63 at {18}; 50, 15 and 62 are kept.
TEST_F(AddEntryTest, Dialogues) {
  const AddCase cases[] = {
      {"a level equal to the minimum adds; Enter at the save question means yes", 10,
       S("Skarn BBS\r5551234567\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{16}555-123-4567\r\n", RestShown, "{25}Y\r\n{21}{22}"), Saved},
      {"one level below the minimum is refused before anything is asked", 9, std::string(FinishKey),
       "{26}{F}", std::nullopt},
      {"Enter on the first question returns at once", 10, "\r", "{15}\r\n\r\n", std::nullopt},
      {"an empty second answer returns", 10, "Skarn BBS\r5551234567\r\r",
       "{15}Skarn BBS\r\n{16}555-123-4567\r\n{17}\r\n\r\n", std::nullopt},
      {"000-000-0000 returns without a message", 10, "Skarn BBS\r0000000000\r",
       "{15}Skarn BBS\r\n{16}000-000-0000\r\n\r\n", std::nullopt},
      {"999-999-9999 returns without a message", 10, "Skarn BBS\r9999999999\r",
       "{15}Skarn BBS\r\n{16}999-999-9999\r\n\r\n", std::nullopt},
      {"000-000-0001 is a number like any other", 10, S("Skarn BBS\r0000000001\r", RestKeys, "Y"),
       S("{15}Skarn BBS\r\n{16}000-000-0001\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       Entry("Ann Smith", "Skarn BBS", "000-000-0001", "33600", "Files", "Games", "")},
      {"the phone editor drops letters, blanks, an early Enter and an eleventh digit", 10,
       S("Skarn BBS\rab 12\r3456789x05\r", RestKeys, "y"),
       S("{15}Skarn BBS\r\n{16}123-456-7890\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       Entry("Ann Smith", "Skarn BBS", "123-456-7890", "33600", "Files", "Games", "")},
      {"Backspace after a dash takes back the digit and the dash", 10,
       S("Skarn BBS\r123\b45678901\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{16}123-\b\b  \b\b4-567-8901\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       Entry("Ann Smith", "Skarn BBS", "124-567-8901", "33600", "Files", "Games", "")},
      {"Backspace after the second dash takes back the sixth digit and that dash", 10,
       S("Skarn BBS\r123456\b67890\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{16}123-456-\b\b  \b\b6-7890\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       Entry("Ann Smith", "Skarn BBS", "123-456-7890", "33600", "Files", "Games", "")},
      {"Backspace before any digit does nothing; after one it rubs it out", 10,
       S("Skarn BBS\r\b1\b5551234567\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{16}1\b \b555-123-4567\r\n", RestShown, "{25}Y\r\n{21}{22}"), Saved},
      {"DEL is Backspace in the phone field, also over a dash; an arrow there is dropped", 10,
       S("Skarn BBS\r1\x7f\x1b[D555\x7f", "51234567\r", S(RestKeys, "\r")),
       S("{15}Skarn BBS\r\n{16}1\b \b555-\b\b  \b\b5-123-4567\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       Saved},
      {"N at the save question keeps nothing; other keys there are dropped", 10,
       S("Skarn BBS\r5551234567\r", RestKeys, "x?n"),
       S("{15}Skarn BBS\r\n{16}555-123-4567\r\n", RestShown, "{25}N\r\n"), std::nullopt},
      {"answers keep their blanks; each is cut at its length", 10,
       S("  Skarn" + std::string(44, 'b') + "\r5551234567\r", "1234567890123456\r",
         std::string(63, 'c') + "\r  Games  \r\r\r"),
       S("{15}  Skarn" + std::string(43, 'b') +
             "\r\n{16}555-123-4567\r\n{17}123456789012345\r\n{18}",
         std::string(62, 'c'), "\r\n{19}  Games  \r\n{20}\r\n{25}Y\r\n{21}{22}"),
       Entry("Ann Smith", "  Skarn" + std::string(43, 'b'), "555-123-4567", "123456789012345",
             std::string(62, 'c'), "  Games  ")},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so an entry or log line left by the case before would spoil the
    // exact comparisons below. Removing a file that does not exist is no error.
    std::filesystem::remove(dir.Path() / "SKARNV.DAT");
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    // Emptied so that the check below sees this case's pauses alone.
    fake.clock.pauses.clear();
    SessionInfo.SecurityLevel = c.level;
    SessionInfo.UserName = "Ann Smith   ";  // the owner is stored without trailing blanks

    Run(AddEntry, c.keys);
    EXPECT_EQ(Take(), Expand(c.dialogue));
    if (c.saved) {
      EXPECT_EQ(Registry(), std::vector<EntryRecord>{*c.saved});
      EXPECT_EQ(LogLines(), std::vector<std::string>{" Added Entry To Database."});
      // Comparing the whole list proves that a save pauses once, for 700 ms, and not at any other
      // moment of the dialogue.
      EXPECT_EQ(fake.clock.pauses, std::vector<std::chrono::milliseconds>{700ms});
    } else {
      // Giving up or being refused must not even create the files.
      EXPECT_FALSE(Has("SKARNV.DAT"));
      EXPECT_FALSE(Has("SKARNV.LOG"));
    }
  }
}

struct NetCase {
  std::string_view name;
  // Decides what follows the name: Net asks {35} at once, Both first asks {36}, where N leads to
  // {35} and P to the phone question {16}.
  BoardAddressKind kind;
  std::string keys;
  std::string dialogue;
  std::optional<std::string> stored;  // the phone field kept, nothing when nothing is saved
};

// A refused address shows its reason, {37} for the host or {38} for the port, then the question
// again with the text still in place. So after [::1]:65536, one above the highest port, six
// Backspaces rub out ":65536" and Enter accepts [::1], stored with port 23.
TEST_F(AddEntryTest, NetAddressDialogues) {
  const std::string longHost = std::string(60, 'a') + "." + std::string(60, 'b') + "." +
                               std::string(60, 'c') + "." + std::string(62, 'd');  // 245
  const NetCase cases[] = {
      {"NET asks for an address in place of the phone number and stores it in lower case",
       BoardAddressKind::Net, S("Skarn BBS\rBBS.Example.COM\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{35}BBS.Example.COM\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       "telnet://bbs.example.com:23"},
      {"keys an address cannot hold are dropped unseen; Backspace and DEL rub out",
       BoardAddressKind::Net,
       S("Skarn BBS\r10.0.0.1 /_@x\b:23\x7f\x7f"
         "2323\r",
         RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{35}10.0.0.1x\b \b:23\b \b\b \b2323\r\n", RestShown,
         "{25}Y\r\n{21}{22}"),
       "telnet://10.0.0.1:2323"},
      {"a bad host is refused with its reason; the caller goes on editing the same text",
       BoardAddressKind::Net, S("Skarn BBS\rbbs..x\r\b\bexample.com\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{35}bbs..x\r\n{37}{35}bbs..x\b \b\b \bexample.com\r\n", RestShown,
         "{25}Y\r\n{21}{22}"),
       "telnet://bbs.example.com:23"},
      {"a bad port is refused with its own reason", BoardAddressKind::Net,
       S("Skarn BBS\r[::1]:65536\r\b\b\b\b\b\b\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{35}[::1]:65536\r\n{38}{35}[::1]:65536"
         "\b \b\b \b\b \b\b \b\b \b\b \b\r\n",
         RestShown, "{25}Y\r\n{21}{22}"),
       "telnet://[::1]:23"},
      {"a port of 0, or an empty one, is a bad port", BoardAddressKind::Net,
       S("Skarn BBS\rbbs:0\r\b\r\b\r", RestKeys, "n"),
       S("{15}Skarn BBS\r\n{35}bbs:0\r\n{38}{35}bbs:0\b \b\r\n{38}{35}bbs:\b \b\r\n", RestShown,
         "{25}N\r\n"),
       std::nullopt},
      {"Enter on an empty address saves nothing and asks nothing more", BoardAddressKind::Net,
       "Skarn BBS\r\b\r", "{15}Skarn BBS\r\n{35}\r\n\r\n", std::nullopt},
      {"an address is taken up to what its stored form holds whole; the rest is dropped",
       BoardAddressKind::Net, S("Skarn BBS\r" + longHost + "\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{35}" + longHost.substr(0, 243) + "\r\n", RestShown,
         "{25}Y\r\n{21}{22}"),
       "telnet://" + longHost.substr(0, 243) + ":23"},
      {"BOTH: N chooses a net address, other keys before it are dropped", BoardAddressKind::Both,
       S("Skarn BBS\rx5\rnbbs.example.com:2323\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{36}N\r\n{35}bbs.example.com:2323\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       "telnet://bbs.example.com:2323"},
      {"BOTH: P asks for the phone number as ever", BoardAddressKind::Both,
       S("Skarn BBS\rP5551234567\r", RestKeys, "\r"),
       S("{15}Skarn BBS\r\n{36}P\r\n{16}555-123-4567\r\n", RestShown, "{25}Y\r\n{21}{22}"),
       "555-123-4567"},
  };
  for (const NetCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.Path() / "SKARNV.DAT");
    std::filesystem::remove(dir.Path() / "SKARNV.LOG");
    // Set for each case, as the kinds alternate within the table.
    Settings.AddressKind = c.kind;
    SessionInfo.UserName = "Ann Smith";

    Run(AddEntry, c.keys);
    EXPECT_EQ(Take(), Expand(c.dialogue));
    if (c.stored) {
      // The address takes the place of the phone number in the same field; the other fields are as
      // in a phone entry.
      EXPECT_EQ(Registry(), std::vector<EntryRecord>{Entry("Ann Smith", "Skarn BBS", *c.stored,
                                                           "33600", "Files", "Games", "")});
      EXPECT_EQ(LogLines(), std::vector<std::string>{" Added Entry To Database."});
    } else {
      EXPECT_FALSE(Has("SKARNV.DAT"));
      EXPECT_FALSE(Has("SKARNV.LOG"));
    }
  }
}

// Five Enters follow 9600: one ends it, three leave the remaining answers empty, and the last says
// yes to saving.
TEST_F(AddEntryTest, TheNewEntryGoesLast) {
  WriteRegistry({Entry("Bob", "First"), Entry("Cy", "Second")});
  Run(AddEntry, "Third\r5551234567\r9600\r\r\r\r\r");
  const auto entries = Registry();
  // Asserted, not just expected, because entries[2] is read below.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], Entry("Bob", "First"));
  EXPECT_EQ(entries[2], Entry("Ann Smith", "Third", "555-123-4567", "9600"));
}

TEST_F(AddEntryTest, AFullRegistryIsRefusedBeforeAnythingIsAsked) {
  WriteRegistry({Entry("Bob", "First")});
  // A record takes 1792 bytes, so this makes 32767 records, the most the registry takes. Growing
  // the file fills it with zeros, which spares writing them one by one.
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 32767ull * 1792);
  Run(AddEntry, FinishKey);
  EXPECT_EQ(Take(), Expand("{2}{F}"));
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 32767ull * 1792);
  EXPECT_FALSE(Has("SKARNV.LOG"));
}

// One place is free when the dialogue starts, so the questions are asked; the other node takes it
// before the caller's yes. The capacity therefore has to be checked again when saving: {2} follows
// {21} where {22} would confirm the entry.
TEST_F(AddEntryTest, ARegistryFilledByAnotherNodeWhileTheCallerTypesSavesNothing) {
  WriteRegistry({Entry("Bob", "First")});
  std::filesystem::resize_file(dir.Path() / "SKARNV.DAT", 32766ull * 1792);
  WhenIdle([] { ASSERT_TRUE(AppendEntry(Entry("Cy", "The last one"))); });
  // These keys run out at the save question, which leaves the door idle there for the append to
  // happen.
  fake.keyboard.Type("Skarn BBS\r5551234567\r9600\r\r\r\r");
  // Held back until after the append; typed at once, the Enter would save the entry while there
  // was still room.
  Later("\r" + std::string(FinishKey));
  Run(AddEntry, "");
  EXPECT_EQ(Take(),
            Expand("{15}Skarn BBS\r\n{16}555-123-4567\r\n{17}9600\r\n{18}\r\n{19}\r\n{20}\r\n"
                   "{25}Y\r\n{21}{2}{F}"));
  // The one record added is the other node's.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "SKARNV.DAT"), 32767ull * 1792);
  EXPECT_FALSE(Has("SKARNV.LOG"));
}

TEST_F(AddEntryTest, AFailedSaveStopsTheDoorWithoutALogLine) {
  WriteRegistry({Entry("Bob", "First")});
  // Saving includes a rename; when it fails, the old registry must still be whole.
  fake.files.FailNth(FaultyFiles::Operation::Rename, 1, DosErrors::AccessDenied);
  fake.keyboard.Type("Skarn BBS\r5551234567\r9600\r\r\r\r\r");
  try {
    // Called without Run, so that the test itself catches DoorStopped and can read its exit code.
    AddEntry();
    // FAIL returns from the test, so the checks after the try block run only when the door has
    // stopped.
    FAIL() << "the door went on";
  } catch (const DoorStopped& stop) {
    EXPECT_EQ(stop.exitCode, 5);
  }
  EXPECT_EQ(Registry(), std::vector<EntryRecord>{Entry("Bob", "First")});
  EXPECT_FALSE(Has("SKARNV.LOG"));
}

}  // namespace
