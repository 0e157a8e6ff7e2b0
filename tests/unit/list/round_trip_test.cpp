// The list given out and taken back: exported from one data directory and imported into an
// empty one, it is the same list, field for field, in each format that carries the fields.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/registry_fixture.h"
#include "tools/list/board_list.h"
#include "tools/list/export_command.h"
#include "tools/list/import_command.h"

namespace {

constexpr std::string_view Config =
    "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam "
    "Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\nBOTH\r\n";

// Boards of every kind of address, texts with what formats quote or escape, code page 437
// glyphs, blanks at the ends, and every field at the longest the door stores.
const std::vector<EntryRecord> Boards = {
    Entry("Sam Sysop", "The Rusty Anchor", "telnet://anchor.example.org:23", "Telnet",
          "Home of Skarnvik"),
    Entry("Sam Sysop", "Carl's \"Corner\", est. 1991", "555-123-4567", "2400", "FidoNet 1:234/5",
          "Open 22-06, daily", "Since 1991; \\o/"),
    Entry("Sam Sysop", "Caf\x82 \xC9\xCD\xBB \xB0\xB1\xB2", "ssh://[2001:db8::1]:2222", "SSH",
          "  indented", "trailing  ", "`1coded`0 <b>&amp;</b>"),
    Entry("Sam Sysop", "Old Line", "rlogin://old.example.net:513", "", "", "", ""),
    Entry("Sam Sysop", std::string(50, 'N'), "telnet://long.example.net:65535",
          std::string(15, '9'), std::string(62, 'a'), std::string(62, 'b'), std::string(62, 'c')),
};

class RoundTripTest : public RegistryTest {
 protected:
  RoundTripTest() {
    std::filesystem::create_directories(dir.Path() / "from");
    std::filesystem::create_directories(dir.Path() / "to");
    dir.Write("from/SKARNV.CFG", std::string(Config));
    dir.Write("to/SKARNV.CFG", std::string(Config));
    std::string bytes;
    for (const EntryRecord& entry : Boards) {
      const EntryBytes record = EncodeEntry(entry);
      bytes.append(record.begin(), record.end());
    }
    dir.Write("from/SKARNV.DAT", bytes);
  }
  // A command run from the test's directory, as a sysop's shell would.
  void Run(int (*command)(std::span<const std::string>), std::vector<std::string> arguments) {
    std::filesystem::current_path(dir.Path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunReportingFailures([&] { return command(arguments); });
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;
  }
  std::vector<EntryRecord> Taken(const std::string& format) {
    std::filesystem::remove(dir.Path() / "to" / "SKARNV.DAT");
    Run(RunExport, {format, "--dir", "from", "--out", "list." + format});
    Run(RunImport, {format, "list." + format, "--dir", "to", "--apply"});
    const std::string bytes = dir.Read("to/SKARNV.DAT");
    std::vector<EntryRecord> entries;
    for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize)
      entries.push_back(DecodeEntry(std::span<const std::uint8_t, EntryRecordSize>(
          reinterpret_cast<const std::uint8_t*>(bytes.data() + at), EntryRecordSize)));
    return entries;
  }
};

TEST_F(RoundTripTest, CsvAndJsonCarryEveryField) {
  for (const std::string format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(Taken(format), Boards);
  }
}

TEST_F(RoundTripTest, TheDiallingDirectoryCarriesNamesAddressesAndOneLineOfAbout) {
  const std::vector<EntryRecord> taken = Taken("syncterm");
  ASSERT_EQ(taken.size(), Boards.size());
  for (std::size_t i = 0; i < Boards.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(taken[i].OwnerName, Boards[i].OwnerName);
    EXPECT_EQ(taken[i].Answer1, Boards[i].Answer1);
    EXPECT_EQ(taken[i].EntryPhone, Boards[i].EntryPhone);
    EXPECT_TRUE(taken[i].Answer2.Empty());  // a dialling directory has no speed
  }
  EXPECT_EQ(taken[0].Answer3, Boards[0].Answer3);
  EXPECT_EQ(taken[3].Answer3, "");
}

}  // namespace
