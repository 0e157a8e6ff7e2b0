// Text files as a hostile host leaves them: a FIFO or a device in a drop file's or the
// configuration's place, a huge file, an endless line. Nothing may block, and a file is read
// only as far as its reader needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/command_line.h"
#include "door/drop_files.h"
#include "door/startup.h"
#include "door/text_file.h"
#include "tests/unit/door/drop_test.h"

namespace {

using Operation = FaultyFiles::Operation;

// Turns a blocked read into a failed run: unless cancelled within 10 seconds, SIGALRM ends the
// whole test process. A process has just one such alarm, so a second guard would replace the
// first, and the end of either cancels it.
class NoHang {
 public:
  NoHang() { alarm(10); }
  ~NoHang() { alarm(0); }
};

// 52 lines of DOOR.SYS, the caller Ada at line 10.
std::string DoorSys(const LineMap& changes = {}) {
  // Indexes here count from 0 but the keys of changes count from 1, so lines[9] is replaced by key
  // 10 and the minutes in lines[18] by key 19.
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[9] = "Ada Lovelace";
  lines[18] = "45";
  lines[19] = "GR";
  return DropFile(lines, changes);
}

// Opening a FIFO for reading normally waits for a writer, and none comes here; /dev/zero opens at
// once but never ends. Both must be turned down before reading starts. Each block has its own
// scene, so nothing carries over.
TEST(HostileDropFiles, AFifoOrADeviceInTheDropFilesPlaceIsNotFound) {
  NoHang guard;
  const std::string notFound = Message("ERROR: ", "DOOR.SYS not found!");
  {
    DropScene scene;
    std::filesystem::create_directory("node1");
    ASSERT_EQ(mkfifo("node1/door.sys", 0666), 0);
    EXPECT_EQ(scene.Run(ReadDoorSys), notFound);
  }
  {
    DropScene scene;
    std::filesystem::create_directory("node1");
    std::filesystem::create_symlink("/dev/zero", "node1/door.sys");
    EXPECT_EQ(scene.Run(ReadDoorSys), notFound);
  }
  {
    DropScene scene;
    std::filesystem::create_directory("node1");
    ASSERT_EQ(mkfifo("node1/pcboard.sys", 0666), 0);
    // USERS is put in place so that the FIFO is what the expected message is about.
    scene.WriteDrop("USERS", std::string(400, ' '));
    EXPECT_EQ(scene.Run(ReadPcboardSys), Message("ERROR: ", "PCBOARD.SYS not found!"));
  }
}

TEST(HostileDropFiles, AHugeDropFileIsReadOnlyAsFarAsItsLines) {
  DropScene scene;
  scene.WriteDrop("door.sys", DoorSys());
  std::filesystem::resize_file("node1/door.sys", 64 << 20);  // a sparse tail of zero bytes
  EXPECT_EQ(scene.Run(ReadDoorSys), "");
  EXPECT_EQ(SessionInfo.UserName, "Ada Lovelace");
  EXPECT_EQ(SessionInfo.MinutesLeft, 45);
  // The lines needed are at the front, so two reads must do for a file of 64 MiB.
  EXPECT_LE(scene.machine.files.Calls(Operation::Read), 2) << "read beyond the lines it needs";
}

TEST(HostileDropFiles, ALongLineIsCutAndSkippedAndAnEndlessOneIsAReadFailure) {
  {
    DropScene scene;
    // This line is long but within the read limit: the reader keeps 255 letters and skips the rest
    // up to the line end.
    scene.WriteDrop("door.sys", DoorSys({{10, std::string(200'000, 'n')}}));
    EXPECT_EQ(scene.Run(ReadDoorSys), "");
    EXPECT_EQ(SessionInfo.UserName, std::string(255, 'n'));
    EXPECT_EQ(SessionInfo.MinutesLeft, 45) << "the lines after the long one are in step";
  }
  const std::string reading = Message("ERROR: Could not read from file: ", "DOOR.SYS");
  // An overlong run can sit in three places, each read in its own way: in a text, in the blanks
  // before a number, and in the digits. Each is 3 MiB, or 3145728 bytes.
  for (const auto& [title, changes] :
       {std::pair<const char*, LineMap>{"a text line", {{10, std::string(3 << 20, 'n')}}},
        {"blanks before a number", {{19, std::string(3 << 20, ' ') + "45"}}},
        {"a number's run", {{19, std::string(3 << 20, '4')}}}}) {
    SCOPED_TRACE(title);
    DropScene scene;
    scene.WriteDrop("door.sys", DoorSys(changes));
    EXPECT_EQ(scene.Run(ReadDoorSys), reading);
    // Reading a whole run in 4096-byte pieces would take 768 reads. The bound follows
    // TextLineReadLimit, with four reads to spare, so it moves along if the limit is changed.
    EXPECT_LE(scene.machine.files.Calls(Operation::Read),
              static_cast<int>(TextLineReadLimit / 4096) + 4);
  }
}

TEST(HostileConfiguration, AFifoInTheConfigurationsPlaceIsUnableToOpen) {
  NoHang guard;
  FakeMachine machine;
  TemporaryDirectory directory;
  ASSERT_EQ(mkfifo("SKARNV.CFG", 0666), 0);
  CommandLine.Parameters = {"SKARNV.CFG"};
  try {
    ReadConfigLines();
    // ADD_FAILURE does not leave the test, so the console is still compared afterwards.
    ADD_FAILURE() << "read a FIFO as the configuration";
  } catch (const DoorStopped& stop) {
    // A configuration that cannot be opened is an ordinary stop with code 0 and a message, not a
    // run-time error.
    EXPECT_EQ(stop.exitCode, 0);
  }
  EXPECT_EQ(machine.console.output, "\a\a\xFE ERROR: Unable to open file 'SKARNV.CFG'!\r\n");
}

}  // namespace
