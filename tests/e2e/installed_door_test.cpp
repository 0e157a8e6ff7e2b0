// The door as `cmake --install --prefix DIR` leaves it: started from DIR/bin with no build
// directory and no DIR/bin on PATH, in a node directory that holds no SKARNV.OVR, it finds
// its module in DIR's library directory and reaches the menu; skarnvik-info from DIR/bin
// names that module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/door_run.h"
#include "tests/support/fake_machine.h"

namespace {

namespace fs = std::filesystem;

TEST(InstalledDoor, APrefixInstallFindsItsModuleAndReachesTheMenu) {
  TemporaryDirectory prefix;
  const std::string install = "cmake --install '" + std::string(SKARNVIK_BINARY_DIR) +
                              "' --prefix '" + prefix.Path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const fs::path examples = prefix.Path() / "share/skarnvik/examples";
  ASSERT_TRUE(fs::exists(examples / "gap/SKARNV.CFG"));
  TemporaryDirectory node;
  fs::copy(examples / "gap", node.Path(), fs::copy_options::recursive);
  ASSERT_FALSE(fs::exists(node.Path() / "SKARNV.OVR"));

  // skarnvik-info beside it finds the module the door will load.
  DoorRun info;
  ASSERT_TRUE(info.Start({.program = (prefix.Path() / "bin/skarnvik-info").string(),
                          .arguments = {"SKARNV.CFG"},
                          .directory = node.Path(),
                          .sysopTerminal = false,
                          .environment = {{"PATH", "/usr/bin:/bin"}}}));
  EXPECT_EQ(info.WaitForExit(), 0) << info.StandardError();
  EXPECT_NE(info.StandardOutput().find(
                "\nPromptTexts: " +
                fs::canonical(prefix.Path() / "lib/skarnvik/SKARNV.OVR").string() + "\n"),
            std::string::npos)
      << info.StandardOutput();

  DoorRun door;
  ASSERT_TRUE(door.Start({.program = (prefix.Path() / "bin/skarnvik").string(),
                          .arguments = {"SKARNV.CFG"},
                          .directory = node.Path(),
                          .caller = CallerLine::Descriptor,
                          .environment = {{"PATH", "/usr/bin:/bin"}, {"SKARNV_SYSLOG", "off"}}}));
  ASSERT_TRUE(door.WaitFor(Side::Caller, "Your choice")) << door.Screen(Side::Sysop).Text();
  door.Type(Side::Caller, "q");
  EXPECT_EQ(door.WaitForExit(), 0);
}

}  // namespace
