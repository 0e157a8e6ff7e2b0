// The registry and the log on a real file system that fills up: a 64 KiB tmpfs mounted for
// the test (skipped, with the reason, where mounting is not allowed).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/activity_log.h"
#include "app/entry_file.h"
#include "base/stop.h"
#include "tests/support/fake_machine.h"

namespace {

// Each test works with the mounted tmpfs as its current directory, so relative names such as
// SKARNV.DAT land on the small disk. SetUp records the mount point in mounted_, and TearDown reads
// it to learn whether there is a mount to undo. The tests keep adding until DoorStopped is thrown,
// then inspect the files left behind.
class TinyFilesystem : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("disk");
    // Made absolute before the chdir, since "disk" would no longer name the mount point from
    // inside it.
    mounted_ = std::filesystem::absolute("disk");
    if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      // Saved at once, because later library calls may overwrite errno before the message is
      // built.
      const int error = errno;
      // TearDown runs even when SetUp skips; the empty path tells it that nothing was mounted.
      mounted_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(error)
                   << "): mounting needs CAP_SYS_ADMIN";
    }
    ASSERT_EQ(chdir(mounted_.c_str()), 0);
  }
  void TearDown() override {
    if (mounted_.empty()) return;
    (void)chdir(mounted_.parent_path().c_str());
    // MNT_DETACH takes the mount out of the tree even while a file on it is open.
    umount2(mounted_.c_str(), MNT_DETACH);
  }
  static unsigned long FreeBlocks() {
    struct statvfs info {};
    statvfs(".", &info);
    return info.f_bfree;
  }
  static std::string Contents(const char* name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  TemporaryDirectory directory_;
  FakeMachine machine_;  // the Linux file layer underneath, in the mounted directory
  std::filesystem::path mounted_;
};

TEST_F(TinyFilesystem, AnAddOnAFullDiskLeavesTheRegistryAndTheFreeSpaceAsTheyWere) {
  int exitCode = -1;
  for (int i = 0; i < 100 && exitCode < 0; ++i) {
    // Taken anew before each add, since which one will fail is not known beforehand.
    const std::string before = Contents("SKARNV.DAT");
    const unsigned long free = FreeBlocks();
    EntryRecord entry;
    entry.OwnerName = "Node " + std::to_string(i);
    entry.Answer1 = std::string(50, 'a');
    try {
      ASSERT_TRUE(AppendEntry(entry));
    } catch (const DoorStopped& stop) {
      exitCode = stop.exitCode;
      EXPECT_EQ(Contents("SKARNV.DAT"), before) << "the registry changed";
      EXPECT_FALSE(std::filesystem::exists("SKARNV.$$$"));
      EXPECT_FALSE(std::filesystem::exists("SKARNV.%%%"));
      EXPECT_EQ(FreeBlocks(), free) << "the failed add left the disk fuller";
    }
  }
  EXPECT_EQ(exitCode, 101) << "the disk never filled";
}

TEST_F(TinyFilesystem, TheLogEndsInAWholeLineWhenTheDiskFills) {
  const std::string text(98, 'x');  // 100 bytes a line with its CR LF
  int exitCode = -1;
  // 1000 lines of 100 bytes make 100,000, more than the 65,536 the mount can hold.
  for (int i = 0; i < 1000 && exitCode < 0; ++i) {
    try {
      WriteLog(Str255(text));
    } catch (const DoorStopped& stop) {
      exitCode = stop.exitCode;
    }
  }
  EXPECT_EQ(exitCode, 101) << "the disk never filled";
  const std::string log = Contents("SKARNV.LOG");
  // An empty log would pass the remainder check, and log.size() - 2 would wrap round.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.size() % 100, 0u) << "a torn line of " << log.size() % 100 << " bytes at the end";
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

}  // namespace
