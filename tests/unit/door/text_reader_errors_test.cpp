// Every text reader's three messages: the file missing (or not writable), the open failing,
// and a read failing, whether from the disk or from a number that does not convert.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/drop_files.h"
#include "tests/unit/door/drop_test.h"

namespace {

struct ReaderFile {
  std::string_view title;
  void (*reader)();
  std::string fileName;
  std::string notFoundTail, openingTail, readingLead, readingTail;
  std::string badNumber;  // a file whose number line does not convert
};

const std::string Reading = "ERROR reading from file: ";

const ReaderFile Readers[] = {
    {"DOOR.SYS", ReadDoorSys, "door.sys", "DOOR.SYS not found!", "DOOR.SYS!",
     "ERROR: Could not read from file: ", "DOOR.SYS", "COM1:\r\nfast\r\n"},
    {"DORINFO1.DEF", ReadDorinfo1Def, "DORINFO1.DEF", "DORINFO1.DEF not found!", "DORINFO1.DEF!",
     Reading, "DORINFO1.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\n2400BAUD,N,8,1\r\n"},
    {"CALLINFO.BBS", ReadCallinfoBbs, "Callinfo.Bbs", "CALLINFO.BBS not found!", "CALLINFO.BBS!",
     Reading, "CALLINFO.BBS!", "NAME\r\n0\r\nCITY\r\nhigh\r\n"},
    {"SFDOORS.DAT", ReadSfdoorsDat, "sfdoors.dat", "SFDOORS.DAT not found!", "SFDOORS.DAT!",
     Reading, "SFDOORS.DAT!", "1\r\nNAME\r\nPW\r\nFIRST\r\n2400BPS\r\n"},
    {"CHAIN.TXT", ReadChainTxt, "chain.txt", "CHAIN.TXT not found!", "CHAIN.TXT!", Reading,
     "CHAIN.TXT!", "1\nA\nN\n\n70\nM\n0\n01/01/26\n80\n25\n10\n0\n0\n1\n1\n  2777.0x\n"},
    {"TRIBBS.SYS", ReadTribbsSys, "TRIBBS.SYS", "TRIBBS.SYS not found!", "TRIBBS.SYS!", Reading,
     "TRIBBS.SYS!", "1\r\nNAME\r\nPW\r\nhigh\r\n"},
    {"DOOR32.SYS", ReadDoor32Sys, "door32.sys", "DOOR32.SYS not found!", "DOOR32.SYS!", Reading,
     "DOOR32.SYS!", "2\n7\nfast\n"},
};

TEST(TextReaderErrors, EachMessageOfEachReader) {
  for (const ReaderFile& r : Readers) {
    SCOPED_TRACE(r.title);
    const std::string notFound = Message("ERROR: ", r.notFoundTail);
    const std::string opening = Message("ERROR opening file:  ", r.openingTail);
    const std::string reading = Message(r.readingLead, r.readingTail);
    {
      DropScene scene;
      EXPECT_EQ(scene.Run(r.reader), notFound);
    }
    {
      SCOPED_TRACE("a directory of that name cannot be opened for writing");
      DropScene scene;
      std::filesystem::create_directories(scene.directory.Path() / NodeDirectory / r.fileName);
      EXPECT_EQ(scene.Run(r.reader), notFound);
    }
    {
      SCOPED_TRACE("the existence test's open fails: counted as missing");
      DropScene scene;
      scene.WriteDrop(r.fileName, "1\r\n");
      scene.machine.files.FailNth(FaultyFiles::Operation::Open, 1, DosErrors::AccessDenied);
      EXPECT_EQ(scene.Run(r.reader), notFound);
    }
    {
      SCOPED_TRACE("a file the door may write but not read counts as missing");
      DropScene scene;
      scene.WriteDrop(r.fileName, "1\r\n");
      // As a node directory with odd permissions gives them (the tests run as root, so modes
      // cannot show it): every open that reads fails.
      scene.machine.files.FailEvery(
          FaultyFiles::Operation::Open, DosErrors::AccessDenied, [](const FileCall& call) {
            return call.mode == OpenMode::Read || call.mode == OpenMode::ReadWrite;
          });
      EXPECT_EQ(scene.Run(r.reader), notFound);
    }
    {
      SCOPED_TRACE("the reading open fails");
      DropScene scene;
      scene.WriteDrop(r.fileName, "1\r\n");
      scene.machine.files.FailNth(FaultyFiles::Operation::Open, 2, DosErrors::TooManyOpenFiles);
      EXPECT_EQ(scene.Run(r.reader), opening);
    }
    {
      SCOPED_TRACE("a disk read fails");
      DropScene scene;
      scene.WriteDrop(r.fileName, "1\r\n");
      scene.machine.files.FailNth(FaultyFiles::Operation::Read, 1, DosErrors::DiskRead);
      EXPECT_EQ(scene.Run(r.reader), reading);
    }
    {
      SCOPED_TRACE("the close after reading fails");
      DropScene scene;
      scene.WriteDrop(r.fileName, "1\r\n");
      scene.machine.files.FailNth(FaultyFiles::Operation::Close, 2, DosErrors::DiskWrite);
      EXPECT_EQ(scene.Run(r.reader), reading);
    }
    {
      SCOPED_TRACE("a number that does not convert");
      DropScene scene;
      scene.WriteDrop(r.fileName, r.badNumber);
      EXPECT_EQ(scene.Run(r.reader), reading);
    }
  }
}

TEST(TextReaderErrors, DirectoryIsShownInCapitalsOfAToZOnly) {
  DropScene scene;
  SessionInfo.DropFilePath =
      "/srv/bbs/n\x94"
      "de1/";  // 0x94 is o with diaeresis
  EXPECT_EQ(scene.Run(ReadDoorSys),
            "\a\a\xFE ERROR: /SRV/BBS/N\x94"
            "DE1/DOOR.SYS not found!\r\n");
}

TEST(TextReaderErrors, AfterTheFirstFailureEveryReadIsEmptyOrZero) {
  DropScene scene;
  std::string file = "COM2:\r\n14400\r\n8\r\nthree\r\n";  // line 4, the node, fails
  for (int line = 5; line <= 38; ++line) file += std::to_string(line) + "\r\n";
  scene.WriteDrop("DOOR.SYS", file);
  EXPECT_EQ(scene.Run(ReadDoorSys), Message("ERROR: Could not read from file: ", "DOOR.SYS"));
  // What was read before the failure stays; the failed line and all later ones are 0 or empty.
  Caller want{"", "", "", "", false, 0, 14400, 0, 2, false, 0};
  EXPECT_EQ(CallerFromSession(), want);
}

TEST(TextReaderErrors, AFailedCloseKeepsWhatWasRead) {
  // The lines are read and stored first; only the close fails, and it is reported after them.
  DropScene scene;
  scene.WriteDrop("DOOR.SYS", "COM2:\r\n14400\r\n8\r\n3\r\n");
  scene.machine.files.FailNth(FaultyFiles::Operation::Close, 2, DosErrors::DiskWrite);
  EXPECT_EQ(scene.Run(ReadDoorSys), Message("ERROR: Could not read from file: ", "DOOR.SYS"));
  Caller want{"", "", "", "", false, 0, 14400, 0, 2, false, 3};
  EXPECT_EQ(CallerFromSession(), want);
}

TEST(TextReaderErrors, BlankLineBeforeANumberShiftsTheTableDown) {
  // DOOR.SYS with an empty node line: the node comes from line 5 and every later line is read
  // one line down, so the graphics line "GR" lands where the minutes stand.
  DropScene scene;
  std::string file = "COM1:\r\n2400\r\n8\r\n\r\n2400\r\n";
  for (int line = 6; line <= 19; ++line) file += "1\r\n";
  file += "GR\r\n";
  scene.WriteDrop("DOOR.SYS", file);
  EXPECT_EQ(scene.Run(ReadDoorSys), Message("ERROR: Could not read from file: ", "DOOR.SYS"));
  EXPECT_EQ(SessionInfo.NodeNumber, 2400);
  EXPECT_EQ(SessionInfo.SecurityLevel, 1);  // line 16
}

}  // namespace
