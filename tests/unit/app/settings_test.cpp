// Lines 6 to 11 of the configuration: texts, levels with their range, the two switches, the
// kind of address a board is given.
#include "base/settings.h"

#include <gtest/gtest.h>

#include "app/program_settings.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "tests/support/fake_machine.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// machine.
struct SettingsFile : ::testing::Test {
  TemporaryDirectory dir;
  FakeMachine machine;
  int ReadWith(const std::string& lines6on) {
    dir.Write("DOOR.CFG", "GAP\r\n.\r\nBBS\r\nSysop\r\n0\r\n" + lines6on);
    // ReadProgramSettings takes no argument; it learns the file's name from the command line.
    CommandLine.Parameters = {"DOOR.CFG"};
    try {
      ReadProgramSettings();
    } catch (const DoorStopped& stop) {
      return stop.exitCode;
    }
    return 0;
  }
};

}  // namespace

TEST_F(SettingsFile, ReadsAllSixSettings) {
  ASSERT_EQ(
      ReadWith("Hello there\r\n  -5\r\n$64 trailing words\r\nn\r\nyes\r\n\tNet \r\nline 12\r\n"),
      0);
  // Leading blanks before -5 are skipped. $64 is hexadecimal, 6 * 16 + 4 = 100, and the words
  // after it are ignored.
  EXPECT_EQ(Settings.TextSetting.View(), "Hello there");
  EXPECT_EQ(Settings.MinAddLevel, -5);
  EXPECT_EQ(Settings.SysopLevel, 100);
  // A switch keeps just its first letter, in the case it was written, so "yes" is stored as "y";
  // DeletingOn and BellOn accept either case.
  EXPECT_EQ(Settings.DeleteEnabled.View(), "n");
  EXPECT_FALSE(Settings.DeletingOn());
  EXPECT_EQ(Settings.BellEnabled.View(), "y");
  EXPECT_TRUE(Settings.BellOn());
  EXPECT_EQ(Settings.AddressKind, BoardAddressKind::Net);
}

TEST_F(SettingsFile, LineElevenSaysWhatABoardsAddressIs) {
  const struct {
    std::string_view line11;  // with what follows it
    BoardAddressKind kind;
  } kinds[] = {
      {"", BoardAddressKind::Phone},         // a configuration of ten lines
      {"\r\n", BoardAddressKind::Phone},     // an empty line
      {"   \r\n", BoardAddressKind::Phone},  // blanks only
      {"PHONE\r\n", BoardAddressKind::Phone},
      {"phone", BoardAddressKind::Phone},
      {"NET\r\n", BoardAddressKind::Net},
      {"net\nBOTH\n", BoardAddressKind::Net},  // only line 11 counts
      {"Both\r\n", BoardAddressKind::Both},
      {" BOTH\t\r\n", BoardAddressKind::Both},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.line11));
    // Settings is shared by the whole program, so a kind left by the row before could otherwise
    // pass for the result of this one.
    Settings = {};
    ASSERT_EQ(ReadWith("T\r\n1\r\n2\r\nY\r\nY\r\n" + std::string(k.line11)), 0);
    EXPECT_EQ(Settings.AddressKind, k.kind);
  }
  // The word has to be whole and alone: N is no short form of NET, and words after it are refused,
  // unlike those after a level.
  for (const char* bad : {"TELNET\r\n", "NETS\r\n", "N\r\n", "NET BOTH\r\n", ";comment\r\n"}) {
    SCOPED_TRACE(bad);
    // The machine lives as long as the test, and the message is compared whole, so what the last
    // row wrote has to go first.
    machine.console.output.clear();
    EXPECT_EQ(ReadWith(std::string("T\r\n1\r\n2\r\nY\r\nY\r\n") + bad), 106);
    EXPECT_EQ(machine.console.output,
              "Runtime error 106: line 11 is not PHONE, NET or BOTH in DOOR.CFG: Invalid numeric "
              "format\r\n");
  }
}

TEST_F(SettingsFile, EndingAfterLineFiveGivesZerosAndEmptyTexts) {
  ASSERT_EQ(ReadWith(""), 0);
  EXPECT_EQ(Settings.TextSetting.View(), "");
  EXPECT_EQ(Settings.MinAddLevel, 0);
  EXPECT_EQ(Settings.SysopLevel, 0);
  // With empty texts the two switches fall opposite ways: deleting stays on and the bell stays
  // off.
  EXPECT_TRUE(Settings.DeletingOn());
  EXPECT_FALSE(Settings.BellOn());
}

// The five lines ReadWith puts in front still end in CR LF, so this file mixes both kinds of line
// end.
TEST_F(SettingsFile, LinuxLineEndsReadLikeDosOnes) {
  ASSERT_EQ(ReadWith("Text\n20\n30\nN\nY\n"), 0);
  EXPECT_EQ(Settings.MinAddLevel, 20);
  EXPECT_EQ(Settings.SysopLevel, 30);
  EXPECT_FALSE(Settings.DeletingOn());
  EXPECT_TRUE(Settings.BellOn());
}

TEST_F(SettingsFile, ALevelThatIsNotANumberIsARunTimeError) {
  const char* bad[] = {"T\r\n32768\r\n0\r\n", "T\r\n-32769\r\n0\r\n", "T\r\nten\r\n0\r\n",
                       "T\r\n5\r\n1e3\r\n",
                       // Hex digits count at their value, never as a 32-bit pattern.
                       "T\r\n$FFFFFFFF\r\n0\r\n", "T\r\n$FFFF8000\r\n0\r\n",
                       "T\r\n0\r\n-$FFFFFFFF\r\n", "T\r\n$8000\r\n0\r\n"};
  for (const char* lines : bad) {
    EXPECT_EQ(ReadWith(lines), 106) << lines;
    EXPECT_NE(machine.console.output.find("Runtime error 106"), std::string::npos);
  }
  // Both limits are themselves allowed. In hexadecimal the sign counts after the digits: $8000 is
  // 32768 and refused above, while -$8000 is -32768 and just fits.
  EXPECT_EQ(ReadWith("T\r\n-32768\r\n32767\r\n"), 0);
  EXPECT_EQ(ReadWith("T\r\n-$8000\r\n+$7FFF\r\n"), 0);
  EXPECT_EQ(Settings.MinAddLevel, -32768);
  EXPECT_EQ(Settings.SysopLevel, 32767);
}

TEST_F(SettingsFile, AConfigurationThatCannotBeReadAgainIsARunTimeError) {
  // Armed before ReadWith because the reader opens the file inside it; the refused open must come
  // out as error 5, not as empty settings.
  machine.files.FailNth(FaultyFiles::Operation::Open, 1, DosErrors::AccessDenied);
  EXPECT_EQ(ReadWith("T\r\n1\r\n2\r\n"), 5);
  EXPECT_EQ(machine.console.output, "Runtime error 5: cannot read DOOR.CFG: Permission denied\r\n");
}
