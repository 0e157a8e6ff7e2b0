// PCBOARD.SYS and USERS: fields at their byte offsets, the record chosen by its signed number,
// and nothing stored unless both files were read whole.
#include <gtest/gtest.h>

#include <functional>

#include "door/drop_files.h"
#include "tests/unit/door/drop_test.h"

namespace {

// Builds PCBOARD.SYS and USERS images byte by byte, writes them into a fresh DropScene, runs
// ReadPcboardSys and compares the returned text and the session with what is expected. DoorRecord
// and Users give a good pair of files, and PcbCaller is the caller that pair must produce. Success
// cases alter the door record and the expected caller together. Failure cases spoil a file or make
// one numbered file operation fail, then expect one message and a session still equal to a default
// Caller.
struct Bytes {
  std::string data;
  // Overwrites as many bytes as the text has, so the record keeps its length while offset plus
  // text stays inside it. A text running over the end would make the string grow, and an offset
  // past the end throws.
  Bytes& Put(std::size_t offset, std::string_view text) {
    data.replace(offset, text.size(), text);
    return *this;
  }
  // Stores the low byte first. The unsigned cast lets the mask and the shift work on the plain bit
  // pattern: 50 becomes 32h 00h and -1 becomes FFh FFh.
  Bytes& Put16(std::size_t offset, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    return Put(offset, std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
  }
};

// Blanks fill what is not set, so the name at 84 is blank-padded up to the minutes at 109. The
// speed takes bytes 18 to 22 and touches the record number at 23, so a speed text longer than five
// characters would damage that number.
Bytes DoorRecord() {
  Bytes b{std::string(128, ' ')};
  b.Put(9, "0").Put(10, "1").Put(11, "Y").Put(18, "14400").Put16(23, 2);
  b.Put(84, "John Smith").Put16(109, 50).Put(111, "\x03").Put(125, "1");
  return b;
}

// The level is one raw byte, not digits: 120 is stored as 78h. The name differs from the one in
// PCBOARD.SYS, so taking the caller's name from here would fail the comparison.
Bytes UserRecord(std::string_view city, std::string_view phone, std::uint8_t level) {
  Bytes b{std::string(400, ' ')};
  b.Put(0, "name of the user");
  b.Put(25, city).Put(61, phone).Put(107, std::string(1, static_cast<char>(level)));
  return b;
}

// Number 1 starts at byte 0 and number 2 at byte 400, 800 bytes in all. City, phone and level
// differ, which shows which record was read.
std::string Users() {
  return UserRecord("Portland, OR", "503-555-0101", 10).data +
         UserRecord("Seattle, WA", "206-555-0100", 120).data;
}

// City, phone and level come from the second USERS record, since DoorRecord asks for number 2. The
// one name in PCBOARD.SYS fills both name and alias.
const Caller PcbCaller{
    "John Smith", "John Smith", "Seattle, WA", "206-555-0100", true, 120, 14400, 50, 1, true, 3};

struct PcbCase {
  std::string name;
  std::function<void(Bytes&)> change;
  std::function<void(Caller&)> expect;
};

TEST(ReadPcboardSys, Fields) {
  const PcbCase cases[] = {
      {"the base record", [](Bytes&) {}, [](Caller&) {}},
      {"letters for the speed: a local session", [](Bytes& b) { b.Put(18, "Local"); },
       [](Caller& c) { c.baudRate = 0; }},
      {"2400 after a blank", [](Bytes& b) { b.Put(18, " 2400"); },
       [](Caller& c) { c.baudRate = 2400; }},
      {"2400 before a blank", [](Bytes& b) { b.Put(18, "2400 "); },
       [](Caller& c) { c.baudRate = 2400; }},
      {"port digit 0: no port", [](Bytes& b) { b.Put(125, "0"); },
       [](Caller& c) { c.comPort = 0; }},
      {"a blank port byte gives -16", [](Bytes& b) { b.Put(125, " "); },
       [](Caller& c) { c.comPort = -16; }},
      {"only offset 10 decides error correction", [](Bytes& b) { b.Put(9, "1").Put(10, "0"); },
       [](Caller& c) { c.errorCorrected = false; }},
      {"graphics N", [](Bytes& b) { b.Put(11, "N"); }, [](Caller& c) { c.ansiEnabled = false; }},
      {"lower-case y is not Y", [](Bytes& b) { b.Put(11, "y"); },
       [](Caller& c) { c.ansiEnabled = false; }},
      {"a name padded with zero bytes keeps them",
       [](Bytes& b) { b.Put(84, std::string("John Smith") + std::string(15, '\0')); },
       [](Caller& c) {
         // The zeros are added by count because a plain literal would be cut at the first one. Ten
         // letters and 15 zeros fill bytes 84 to 108, and only blanks are trimmed.
         c.userName = c.userAlias = std::string("John Smith") + std::string(15, '\0');
       }},
      {"blanks go from both ends of the name", [](Bytes& b) { b.Put(84, "   Jane  Doe  "); },
       [](Caller& c) { c.userName = c.userAlias = "Jane  Doe"; }},
      {"record 1 is the first 400 bytes of USERS", [](Bytes& b) { b.Put16(23, 1); },
       [](Caller& c) {
         c.callingFrom = "Portland, OR";
         c.phoneNumber = "503-555-0101";
         c.securityLevel = 10;
       }},
      {"minutes are signed", [](Bytes& b) { b.Put16(109, -10); },
       [](Caller& c) { c.minutesLeft = -10; }},
      {"node 255 is a byte, not a sign", [](Bytes& b) { b.Put(111, "\xFF"); },
       [](Caller& c) { c.nodeNumber = 255; }},
  };
  for (const PcbCase& c : cases) {
    SCOPED_TRACE(c.name);
    DropScene scene;
    Bytes door = DoorRecord();
    c.change(door);
    scene.WriteDrop("PCBOARD.SYS", door.data);
    scene.WriteDrop("USERS", Users());
    EXPECT_EQ(scene.Run(ReadPcboardSys), "");
    Caller want = PcbCaller;
    c.expect(want);
    EXPECT_EQ(CallerFromSession(), want);
  }
}

TEST(ReadPcboardSys, TrailingBytesOfALongerFileAreIgnored) {
  DropScene scene;
  // Both names are in lower case here, so the files must be found under that spelling too.
  scene.WriteDrop("pcboard.sys", DoorRecord().data + "more than one record");
  scene.WriteDrop("users", Users());
  EXPECT_EQ(scene.Run(ReadPcboardSys), "");
  EXPECT_EQ(CallerFromSession(), PcbCaller);
}

struct PcbFailure {
  std::string name;
  std::function<void(DropScene&)> arrange;
  std::string message;
};

// The numbers given to FailNth follow the reader's order: opens 1 and 2 are the existence tests, 3
// and 4 open PCBOARD.SYS and USERS for their data, and closes count the same way. Reads 1 and 2
// are the data reads, as the existence tests read nothing. Changing that order shifts these
// numbers.
TEST(ReadPcboardSys, FailuresStoreNothing) {
  const auto both = [](DropScene& s, const std::string& door, const std::string& users) {
    s.WriteDrop("PCBOARD.SYS", door);
    s.WriteDrop("USERS", users);
  };
  const std::string base = DoorRecord().data;
  const std::string opening = "ERROR opening file:  ", reading = "ERROR reading from file: ";
  const PcbFailure failures[] = {
      {"PCBOARD.SYS missing", [](DropScene& s) { s.WriteDrop("USERS", Users()); },
       Message("ERROR: ", "PCBOARD.SYS not found!")},
      {"USERS missing, found before PCBOARD.SYS is opened",
       [&](DropScene& s) { s.WriteDrop("PCBOARD.SYS", base); },
       Message("ERROR: ", "USERS not found!")},
      {"USERS not writable",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Open, 2, DosErrors::AccessDenied);
       },
       Message("ERROR: ", "USERS not found!")},
      {"PCBOARD.SYS fails to open",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Open, 3, DosErrors::AccessDenied);
       },
       Message(opening, "PCBOARD.SYS!")},
      {"PCBOARD.SYS read fails",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Read, 1, DosErrors::DiskRead);
       },
       Message(reading, "PCBOARD.SYS!")},
      {"PCBOARD.SYS close fails",
       [&](DropScene& s) {
         both(s, base, Users());
         // This close comes after the data was read, yet it counts as a reading error and nothing
         // may be stored.
         s.machine.files.FailNth(FaultyFiles::Operation::Close, 3, DosErrors::DiskWrite);
       },
       Message(reading, "PCBOARD.SYS!")},
      {"PCBOARD.SYS shorter than 128 bytes",
       [&](DropScene& s) { both(s, base.substr(0, 127), Users()); },
       Message(reading, "PCBOARD.SYS!")},
      {"USERS fails to open",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Open, 4, DosErrors::AccessDenied);
       },
       Message(opening, "USERS!")},
      {"USERS read fails",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Read, 2, DosErrors::DiskRead);
       },
       Message(reading, "USERS!")},
      {"USERS close fails",
       [&](DropScene& s) {
         both(s, base, Users());
         s.machine.files.FailNth(FaultyFiles::Operation::Close, 4, DosErrors::DiskWrite);
       },
       Message(reading, "USERS!")},
      {"record number 0",
       [](DropScene& s) {
         // Records count from 1, so number 0 would start 400 bytes before the file.
         s.WriteDrop("PCBOARD.SYS", DoorRecord().Put16(23, 0).data);
         s.WriteDrop("USERS", Users());
       },
       Message(reading, "USERS!")},
      {"a negative record number",
       [](DropScene& s) {
         s.WriteDrop("PCBOARD.SYS", DoorRecord().Put16(23, -1).data);
         s.WriteDrop("USERS", Users());
       },
       Message(reading, "USERS!")},
      {"a record past the end of USERS",
       [](DropScene& s) {
         // Record 3 would start at byte 800, exactly where the file ends.
         s.WriteDrop("PCBOARD.SYS", DoorRecord().Put16(23, 3).data);
         s.WriteDrop("USERS", Users());
       },
       Message(reading, "USERS!")},
      {"USERS ends inside the record", [&](DropScene& s) { both(s, base, Users().substr(0, 799)); },
       Message(reading, "USERS!")},
  };
  for (const PcbFailure& f : failures) {
    SCOPED_TRACE(f.name);
    DropScene scene;
    f.arrange(scene);
    EXPECT_EQ(scene.Run(ReadPcboardSys), f.message);
    // This holds even where PCBOARD.SYS was read well and only USERS failed, so storing has to
    // wait for both.
    EXPECT_EQ(CallerFromSession(), Caller{});
  }
}

TEST(ReadPcboardSys, BothFilesAreTestedBeforeEitherIsOpened) {
  DropScene scene;
  scene.WriteDrop("PCBOARD.SYS", DoorRecord().data);
  EXPECT_EQ(scene.Run(ReadPcboardSys), Message("ERROR: ", "USERS not found!"));
  EXPECT_EQ(scene.machine.files.Calls(FaultyFiles::Operation::Read), 0);
  // The open of the absent USERS counts as well, so a third open would mean that PCBOARD.SYS had
  // been opened for its data.
  EXPECT_EQ(scene.machine.files.Calls(FaultyFiles::Operation::Open), 2);  // the two existence tests
}

}  // namespace
