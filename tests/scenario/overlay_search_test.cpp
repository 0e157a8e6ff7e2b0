// SKARNV.OVR is code the door runs: a copy that someone other than the door's user or root
// could have changed is refused as if it were missing, and the search goes on to the next
// place; the refusal and its reason are named among the places looked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/stop.h"
#include "tests/support/door_visit.h"

namespace {

namespace fs = std::filesystem;

struct PlantCase {
  std::string name;
  std::function<void(const fs::path& module)> plant;  // spoils the module in the door's directory
  std::string reason;
};

TEST(OverlaySearch, AModuleOthersCouldChangeIsRefusedAndTheSearchGoesOn) {
  const PlantCase cases[] = {
      {"writable by anyone",
       [](const fs::path& m) {
         fs::permissions(m, fs::perms::others_write, fs::perm_options::add);
       },
       "refused: may be written by anyone"},
      {"writable by its group",
       [](const fs::path& m) { fs::permissions(m, fs::perms::group_write, fs::perm_options::add); },
       "refused: may be written by its group"},
      {"in a directory anyone may write to",
       [](const fs::path& m) {
         fs::permissions(m.parent_path(), fs::perms::others_write, fs::perm_options::add);
       },
       "refused: its directory DIR may be written by anyone"},
      {"a link to a module in a directory anyone may write to",
       [](const fs::path& m) {
         const fs::path open = m.parent_path() / "open";
         fs::create_directory(open);
         fs::permissions(open, fs::perms::all);
         fs::rename(m, open / "SKARNV.OVR");
         fs::create_symlink(open / "SKARNV.OVR", m);
       },
       "refused: its directory DIR/open may be written by anyone"},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorVisit visit;
    const fs::path dir = fs::current_path();
    c.plant(dir / "SKARNV.OVR");
    // A sound copy stands later on the search path: the door goes on to it.
    const fs::path lib = dir / "lib";
    fs::create_directory(lib);
    fs::permissions(lib, fs::perms::owner_all);
    fs::copy_file(fs::path(SKARNVIK_BINARY_DIR) / "SKARNV.OVR", lib / "SKARNV.OVR");
    visit.machine.host.environment["PATH"] = lib.string();
    visit.machine.keyboard.Type("Ada\rQ");
    EXPECT_EQ(visit.Run(), 0);
    EXPECT_EQ(visit.LogLines().size(), 2u) << "the door ran with the sound copy";

    // Without the sound copy, the refusal is the overlay error, with its reason.
    DoorVisit alone;
    c.plant(fs::current_path() / "SKARNV.OVR");
    alone.machine.keyboard.Type("Ada\r");
    EXPECT_EQ(alone.Run(), 0);
    std::string reason = c.reason;
    if (const std::size_t at = reason.find("DIR"); at != std::string::npos)
      reason.replace(at, 3, fs::current_path().string());
    EXPECT_NE(alone.machine.console.output.find("\xFE   " + fs::current_path().string() +
                                                "/SKARNV.OVR: " + reason + "\r\n"),
              std::string::npos)
        << alone.machine.console.output;
    EXPECT_NE(DoorEnd.Reason.find(reason), std::string::npos) << DoorEnd.Reason;
    EXPECT_FALSE(alone.dir.Has("SKARNV.LOG"));
  }
}

TEST(OverlaySearch, AModuleOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  DoorVisit visit;
  ASSERT_EQ(chown("SKARNV.OVR", 4321, 4321), 0);
  visit.machine.keyboard.Type("Ada\r");
  EXPECT_EQ(visit.Run(), 0);
  EXPECT_NE(visit.machine.console.output.find(
                "SKARNV.OVR: refused: belongs to user 4321, not to the door's user or root"),
            std::string::npos)
      << visit.machine.console.output;
}

}  // namespace
