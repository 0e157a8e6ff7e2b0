// A visit that ends while the sysop's shell (Alt+D) runs: the caller hangs up, or the host
// sends SIGHUP or SIGTERM. The door does not wait for the sysop's EXIT: the shell is hung up
// (killed when it ignores that), the door ends as for that end, exit 0, its end logged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

constexpr std::string_view AltD =
    "\x1b"
    "d";

// A shell that will not hear of a hang-up, as some sysops' shells are set up.
constexpr std::string_view StubbornShell =
    "#!/bin/sh\n"
    "trap '' HUP\n"
    "echo $$ > shell.pid\n"
    "echo stubborn shell up\n"
    "while :; do sleep 1; done\n";

struct EndCase {
  const char* name;
  bool hangUp;  // the caller hangs up; else the host's signal
  int signal;
  std::string logged;
  bool carrierMessage;
};

class ShellHangUp : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override {
    dir_.Write("SKARNV.CFG", ConfigText());
    dir_.Write("DOOR.SYS", DoorSysText(true, "38400", {{4, "2"}}));
    dir_.Write("stubborn.sh", StubbornShell);
    ::chmod((dir_.Path() / "stubborn.sh").c_str(), 0755);
    log_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  (dir_.Path() / "log.sock").c_str());
    ASSERT_EQ(::bind(log_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override { ::close(log_); }

  std::string LoggedEnd() {
    std::string last;
    char buffer[2048];
    ssize_t n;
    while ((n = ::recv(log_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) last.assign(buffer, n);
    const std::size_t colon = last.find("]: ");
    return colon == std::string::npos ? last : last.substr(colon + 3);
  }

  TemporaryDirectory dir_;
  int log_ = -1;
  DoorRun door_;
};

TEST_P(ShellHangUp, EndsTheVisitWithinASecondAndTakesTheShellWithIt) {
  const EndCase& c = GetParam();
  const std::string shell = (dir_.Path() / "stubborn.sh").string();
  ASSERT_TRUE(door_.Start({.arguments = {"SKARNV.CFG"},
                           .caller = CallerLine::Descriptor,
                           .environment = {{"COMSPEC", shell},
                                           {"SKARNV_SYSLOG", (dir_.Path() / "log.sock").string()},
                                           {"SKARNV_SYSOP", "off"}}}));
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
  door_.Type(Side::Sysop, AltD);
  ASSERT_TRUE(door_.WaitFor(Side::Sysop, "stubborn shell up"));
  ASSERT_TRUE(door_.WaitUntil([&] { return dir_.Has("shell.pid"); }, "the shell's pid"));
  const pid_t shellPid = std::stoi(dir_.Read("shell.pid"));

  if (c.hangUp)
    door_.HangUp(Side::Caller);
  else
    door_.Signal(c.signal);
  std::chrono::milliseconds took{};
  EXPECT_EQ(door_.WaitForExit(&took), 0);
  // A second in all on an idle machine; the bound leaves room for a loaded one.
  EXPECT_LT(took, std::chrono::seconds(3)) << took.count() << " ms";
  std::printf("%s: the door ended %lld ms after the end began\n", c.name,
              static_cast<long long>(took.count()));
  EXPECT_TRUE(::kill(shellPid, 0) != 0 && errno == ESRCH) << "the shell outlived the door";
  EXPECT_EQ(LoggedEnd(), c.logged);
  if (c.carrierMessage) {
    EXPECT_NE(door_.Screen(Side::Caller).Text().find("Loss of Carrier Detected!"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ShellHangUp,
    ::testing::Values(EndCase{"CallerHangsUp", true, 0, "visit ended on node 2: carrier lost",
                              false},
                      EndCase{"Sighup", false, SIGHUP, "visit ended on node 2: SIGHUP", true},
                      EndCase{"Sigterm", false, SIGTERM, "visit ended on node 2: SIGTERM", false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
