// DOS names on the Linux file system: backslashes, letter case, the spelling of new files,
// and the DOS error numbers of failed operations.
#include "platform/linux/host/dos_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/host/clock.h"
#include "tests/support/fake_machine.h"

namespace {

struct NameCase {
  std::string_view name, dosName, hostPath;
};

// On disk: node1/door.sys, node1/DORINFO1.DEF, Both.txt and both.txt, Data/ (empty).
const NameCase Names[] = {
    {"a backslash separates directories", "node1\\DORINFO1.DEF", "node1/DORINFO1.DEF"},
    {"each component is found whatever its case", "NODE1\\DOOR.SYS", "node1/door.sys"},
    {"forward slashes work too", "Node1/Door.Sys", "node1/door.sys"},
    {"an exact match wins over another spelling", "both.txt", "both.txt"},
    {"an exact match wins, the other way round", "Both.txt", "Both.txt"},
    {"a missing file keeps the spelling given", "DATA\\NEW.TXT", "Data/NEW.TXT"},
    {"a missing directory keeps the spelling given", "NoSuch\\FILE.TXT", "NoSuch/FILE.TXT"},
    {"doubled separators are one", "node1\\\\door.sys", "node1/door.sys"},
};

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("node1");
    std::filesystem::create_directory("Data");
    directory_.Write("node1/door.sys", "door");
    directory_.Write("node1/DORINFO1.DEF", "dorinfo");
    directory_.Write("Both.txt", "upper");
    directory_.Write("both.txt", "lower");
  }

  TemporaryDirectory directory_;
  LinuxFiles files_;
};

TEST_F(DosNames, HostPaths) {
  for (const NameCase& c : Names) EXPECT_EQ(HostPath(c.dosName), c.hostPath) << c.name;
  const std::string absolute = directory_.Path().string() + "\\NODE1\\DOOR.SYS";
  EXPECT_EQ(HostPath(absolute), directory_.Path().string() + "/node1/door.sys");
}

TEST_F(DosNames, CreatedFilesKeepTheDoorsSpellingAndAreFoundAgainInAnyCase) {
  FileHandle handle = -1;
  ASSERT_EQ(files_.Create("DATA\\SKARNV.LOG", handle), DosErrors::None);
  const std::uint8_t bytes[] = {'o', 'k'};
  ASSERT_EQ(files_.Write(handle, bytes), DosErrors::None);
  ASSERT_EQ(files_.Close(handle), DosErrors::None);
  EXPECT_TRUE(directory_.Has("Data/SKARNV.LOG"));
  EXPECT_FALSE(directory_.Has("DATA"));  // no second directory under the door's spelling

  ASSERT_EQ(files_.Open("data\\skarnv.log", OpenMode::Append, handle), DosErrors::None);
  ASSERT_EQ(files_.Write(handle, bytes), DosErrors::None);
  ASSERT_EQ(files_.Close(handle), DosErrors::None);
  EXPECT_EQ(directory_.Read("Data/SKARNV.LOG"), "okok");
  EXPECT_TRUE(files_.Exists("data\\Skarnv.Log"));
  EXPECT_FALSE(files_.Exists("Data"));  // a directory is not a file

  ASSERT_EQ(files_.Rename("DATA\\SKARNV.LOG", "data\\SKARNV.OLD"), DosErrors::None);
  EXPECT_TRUE(directory_.Has("Data/SKARNV.OLD"));
  ASSERT_EQ(files_.Erase("data\\skarnv.old"), DosErrors::None);
  EXPECT_FALSE(directory_.Has("Data/SKARNV.OLD"));
}

TEST_F(DosNames, FailuresGiveTheDosErrorNumbers) {
  FileHandle handle = -1;
  EXPECT_EQ(files_.Open("MISSING.DAT", OpenMode::Read, handle), DosErrors::FileNotFound);
  EXPECT_EQ(files_.Open("node1\\MISSING.DAT", OpenMode::Read, handle), DosErrors::FileNotFound);
  EXPECT_EQ(files_.Open("NOSUCH\\DOOR.SYS", OpenMode::Read, handle), DosErrors::PathNotFound);
  EXPECT_EQ(files_.Create("NOSUCH\\NEW.DAT", handle), DosErrors::PathNotFound);
  EXPECT_EQ(files_.Open("NOSUCH\\LOG", OpenMode::Append, handle), DosErrors::PathNotFound);
  EXPECT_EQ(files_.Open("both.txt\\DOOR.SYS", OpenMode::Read, handle), DosErrors::PathNotFound);
  EXPECT_EQ(files_.Open("Data", OpenMode::Read, handle), DosErrors::AccessDenied);
  EXPECT_EQ(files_.Erase("MISSING.DAT"), DosErrors::FileNotFound);
  EXPECT_EQ(files_.Erase("NOSUCH\\MISSING.DAT"), DosErrors::PathNotFound);
  EXPECT_EQ(files_.Rename("MISSING.DAT", "OTHER.DAT"), DosErrors::FileNotFound);
}

}  // namespace

namespace {

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// A waiter watching the lock's file is woken when the holder closes it, not at its deadline;
// without a close the wait lasts to the deadline. The watch's descriptor goes when the
// waiter's handle is closed, not when the wait ends: closing it waits on the kernel, and the
// waiter holds the lock by then.
TEST_F(DosNames, AWatchedLockWakesTheWaitWhenItsHolderLetsGo) {
  const std::size_t before = OpenDescriptors();
  WaitLoop wait;
  wait.Join(files_.LockWatch());
  FileHandle holder = -1, waiter = -1;
  ASSERT_EQ(files_.Create("SKARNV.LCK", holder), DosErrors::None);
  ASSERT_EQ(files_.Open("SKARNV.LCK", OpenMode::Write, waiter), DosErrors::None);
  ASSERT_EQ(files_.LockExclusive(holder), DosErrors::None);
  ASSERT_EQ(files_.LockExclusive(waiter), DosErrors::LockViolation);
  ASSERT_TRUE(files_.WatchLock(waiter));

  auto start = HostMonotonic();
  wait.IdleUntil(start + std::chrono::milliseconds(60));
  EXPECT_GE(HostMonotonic() - start, std::chrono::milliseconds(50)) << "nothing let go yet";

  ASSERT_EQ(files_.Close(holder), DosErrors::None);
  start = HostMonotonic();
  wait.IdleUntil(start + std::chrono::seconds(30));
  EXPECT_LT(HostMonotonic() - start, std::chrono::seconds(10)) << "woken by the close";
  EXPECT_EQ(files_.LockExclusive(waiter), DosErrors::None);
  files_.StopWatchingLock();
  EXPECT_EQ(OpenDescriptors(), before + 2) << "the watch went while its waiter held the lock";
  EXPECT_EQ(files_.Close(waiter), DosErrors::None);
  wait.Leave(files_.LockWatch());
  EXPECT_EQ(OpenDescriptors(), before) << "a descriptor was left open";
}

}  // namespace
