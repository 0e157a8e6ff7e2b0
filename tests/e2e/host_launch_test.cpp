// The README's host lines, each launched as its host does it and hung up as hosts do:
// closing the line with SIGHUP, SIGTERM 5 s later, then SIGKILL. The door must end within
// a second, with exit code 0, no companion file or console socket left, and its end in the
// system log. Also --help, --version and a refused option, as a sysop first meets them.
#include "tests/support/host_launch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

const std::filesystem::path Examples = std::filesystem::path(SKARNVIK_SOURCE_DIR) / "examples";

// A node directory as hosts write it: lower-case names, LF line ends; the configuration's
// line 2 names no directory that exists, so only --dropdir can find the drop file.
// "DOOR32 stdio" is a DOOR32.SYS of comm type 0 with a speed: the caller on standard I/O.
// "DOOR32 no socket" is comm type 2 with handle -1, as a host writes it that gives the line
// another way (the Node.js host, in both of its io modes).
void WriteNode(const TemporaryDirectory& directory, const std::string& kind) {
  const bool door32 = kind.starts_with("DOOR32");
  directory.Write("SKARNV.CFG", (door32 ? std::string("DOOR32") : kind) +
                                    "\nnowhere\nHarbour Lights BBS\nSysop Sam\n0\n"
                                    "Welcome\n10\n100\nY\nN\n");
  if (door32) {
    const std::string line = kind == "DOOR32 stdio" ? std::string("0\n-1")
                             : kind == "DOOR32 no socket"
                                 ? std::string("2\n-1")
                                 : "2\n" + std::to_string(HostDoor::InheritedFd);
    directory.Write(
        "node1/door32.sys",
        line + "\n38400\nHarbour Lights BBS\n17\nAstrid Lindqvist\nTidewater\n50\n47\n1\n1\n");
  } else {
    std::ifstream example(Examples / "gap" / "node1" / "door.sys", std::ios::binary);
    std::ostringstream bytes;
    bytes << example.rdbuf();
    directory.Write("node1/door.sys", bytes.str());
  }
}

// Sockets and companion files the door leaves behind; the test's own log socket aside.
std::vector<std::string> LeftBehind(const std::filesystem::path& directory) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name == "log.sock") continue;
    if (entry.is_socket() || name == "SKARNV.$$$" || name == "SKARNV.%%%") left.push_back(name);
  }
  return left;
}

struct HostCase {
  std::string name;
  HostLine line;
  std::string kind;
  std::vector<std::string> arguments;
};

const HostCase Hosts[] = {
    {"a cooked pseudo-terminal on standard I/O",
     HostLine::CookedPty,
     "GAP",
     {"--dropdir=node1", "--com1=stdio", "SKARNV.CFG"}},
    {"a pipe pair on standard I/O",
     HostLine::PipePair,
     "GAP",
     {"--dropdir=node1", "--com1=stdio", "SKARNV.CFG"}},
    {"a socket passed by number in DOOR32.SYS",
     HostLine::InheritedSocket,
     "DOOR32",
     {"--dropdir=node1", "SKARNV.CFG"}},
    {"a port on 127.0.0.1 the door connects back to",
     HostLine::ConnectBack,
     "GAP",
     {"--dropdir=node1", "--com1=connect:127.0.0.1:{PORT}", "SKARNV.CFG"}},
    {"DOOR32.SYS without a socket, the caller on a pseudo-terminal (io stdio)",
     HostLine::CookedPty,
     "DOOR32 no socket",
     {"--dropdir=node1", "--com1=stdio", "SKARNV.CFG"}},
    {"DOOR32.SYS without a socket, a port to connect back to (io socket)",
     HostLine::ConnectBack,
     "DOOR32 no socket",
     {"--dropdir=node1", "--com1=connect:127.0.0.1:{PORT}", "SKARNV.CFG"}},
};

TEST(HostLaunch, EachHostsVisitAndHangup) {
  for (const HostCase& c : Hosts) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    WriteNode(directory, c.kind);
    HostDoor door(directory.Path());
    ASSERT_TRUE(door.Start(c.line, c.arguments));
    ASSERT_TRUE(door.WaitFor("Your choice"));
    door.Type("r");  // the list, which waits for the caller
    ASSERT_TRUE(door.WaitFor("Press any key"));
    const std::chrono::milliseconds took = door.HangUp();
    EXPECT_LT(took, std::chrono::seconds(1)) << "the door outlived the hangup";
    EXPECT_EQ(door.ExitCode(), 0) << door.Ending();
    EXPECT_EQ(LeftBehind(directory.Path()), std::vector<std::string>{});
    const std::vector<std::string> log = door.LogLines();
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_TRUE(log[0].starts_with("visit started on node 1: caller 'Astrid Lindqvist', 38400 bps"))
        << log[0];
    EXPECT_TRUE(log[1] == "visit ended on node 1: SIGHUP" ||
                log[1] == "visit ended on node 1: carrier lost")
        << log[1];
    if (c.line == HostLine::PipePair) {
      EXPECT_EQ(door.StandardError(), "") << "standard error may be the caller's line";
    }
  }
}

// A line that ends without a word from the host (no SIGHUP) ends the visit as carrier loss at
// once: standard input closed at the menu as a pipe or as the door's pseudo-terminal, a socket
// closed there, and standard input at its end from the start (/dev/null), whose whole run is
// timed. Exit code 0 and the end in the system log; the times are printed beside each other.
// The door's clock starts at a whole second (libfaketime), so a door that noticed only at its
// next clock second would take most of one: the bound sits well below that and far above the
// few milliseconds it takes.
TEST(HostLaunch, ALineThatEndsEndsTheVisitAsCarrierLossAtOnce) {
  const auto wholeSecond = FakeTimeEnvironment({{"FAKETIME", "@2026-12-25 12:00:00"}});
  ASSERT_FALSE(wholeSecond.empty()) << "the test needs libfaketime: apt-get install faketime";
  const struct {
    std::string name;
    HostLine line;
    std::string kind;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a pipe pair closed at the menu", HostLine::PipePair, "GAP", Hosts[1].arguments},
      {"a pseudo-terminal closed at the menu", HostLine::CookedPty, "GAP", Hosts[0].arguments},
      {"a socket closed at the menu", HostLine::InheritedSocket, "DOOR32", Hosts[2].arguments},
      {"/dev/null as standard input from the start", HostLine::NullInput, "GAP",
       Hosts[1].arguments},
  };
  std::string times;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    WriteNode(directory, c.kind);
    HostDoor door(directory.Path());
    door.environment = wholeSecond;
    std::chrono::milliseconds took{};
    if (c.line == HostLine::NullInput) {
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(door.Start(c.line, c.arguments));
      EXPECT_EQ(door.WaitForExit(), 0);
      took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
    } else {
      ASSERT_TRUE(door.Start(c.line, c.arguments));
      ASSERT_TRUE(door.WaitFor("Your choice"));
      took = door.CloseLine();
      EXPECT_EQ(door.ExitCode(), 0) << door.Ending();
    }
    // A bound for a loaded machine; the figures themselves are printed.
    EXPECT_LT(took, std::chrono::milliseconds(800)) << "the door outlived its line";
    times += "  " + c.name + ": " + std::to_string(took.count()) + " ms\n";
    const std::vector<std::string> log = door.LogLines();
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    // Closing the door's own terminal also sends it SIGHUP: the same end, named by the signal.
    const bool signalled =
        c.line == HostLine::CookedPty && log[1] == "visit ended on node 1: SIGHUP";
    EXPECT_TRUE(signalled || log[1] == "visit ended on node 1: carrier lost") << log[1];
  }
  std::printf("the door's end after its line ended:\n%s", times.c_str());
}

// The Node.js host's lines in the README are the ones run above, in its own placeholders.
TEST(HostLaunch, TheReadmeGivesTheNodeJsHostsLinesAsTested) {
  std::ifstream file(std::filesystem::path(SKARNVIK_SOURCE_DIR) / "README.md");
  std::ostringstream readme;
  readme << file.rdbuf();
  int found = 0;
  for (const HostCase& c : Hosts) {
    if (c.kind != "DOOR32 no socket") continue;
    std::string line;
    for (std::string argument : c.arguments) {
      if (argument == "--dropdir=node1") argument = "--dropdir={dropFileDir}";
      if (const std::size_t port = argument.find("{PORT}"); port != std::string::npos)
        argument.replace(port, 6, "{srvPort}");
      line += (line.empty() ? "" : " ") + argument;
    }
    EXPECT_NE(readme.str().find("`" + line + "`"), std::string::npos) << line;
    ++found;
  }
  EXPECT_EQ(found, 2);
}

TEST(HostLaunch, ACookedPseudoTerminalIsMadeRawAndGivenBack) {
  // Named on the command line, or found out only from DOOR32.SYS once the door has started:
  // either way the local screen stays off the caller's terminal.
  const std::pair<std::string, std::vector<std::string>> launches[] = {
      {"GAP", Hosts[0].arguments}, {"DOOR32 stdio", {"--dropdir=node1", "SKARNV.CFG"}}};
  for (const auto& [kind, arguments] : launches) {
    SCOPED_TRACE(kind);
    TemporaryDirectory directory;
    WriteNode(directory, kind);
    HostDoor door(directory.Path());
    ASSERT_TRUE(door.Start(HostLine::CookedPty, arguments));
    ASSERT_TRUE(door.WaitFor("Your choice"));
    const termios raw = door.CallerTerminal();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u) << "still cooked while the door runs";
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
    EXPECT_EQ(door.Screen().Text().find("Time Left"), std::string::npos)
        << "the local status area reached the caller:\n"
        << door.Screen().Text();
    door.Type("q");
    EXPECT_EQ(door.WaitForExit(), 0);
    const termios given = door.CallerTerminal(), host = HostTerminalSettings();
    EXPECT_EQ(given.c_lflag, host.c_lflag);
    EXPECT_EQ(given.c_iflag, host.c_iflag);
    EXPECT_EQ(given.c_oflag, host.c_oflag);
    const std::vector<std::string> log = door.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "visit started on node 1: caller 'Astrid Lindqvist', 38400 bps, COM1 on 'stdio'");
    EXPECT_EQ(log[1], "visit ended on node 1: the caller quit");
  }
}

// A start-up error before anything says where the caller is (here DOOR32.SYS without a
// socket and no --com1): on standard error when the host keeps that apart, else as plain
// code page 437 on the terminal, which may be the caller's; never a painted local screen.
TEST(HostLaunch, AStartUpErrorWithTheLineUnknownIsNoNoiseOnTheCallersLine) {
  const std::string message =
      "\a\a\xFE ERROR: DOOR32.SYS passes no socket (handle -1): this host gives the caller's "
      "line another way; name it with --com1= (or SKARNV_COM1)!\r\n";
  const struct {
    std::string name;
    HostLine line;
    bool onStandardError;
  } cases[] = {
      {"a pseudo-terminal that is standard error too", HostLine::CookedPty, false},
      {"a pipe pair, standard error the host's log", HostLine::PipePair, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory;
    WriteNode(directory, "DOOR32 no socket");
    HostDoor door(directory.Path());
    ASSERT_TRUE(door.Start(c.line, {"--dropdir=node1", "SKARNV.CFG"}));
    EXPECT_EQ(door.WaitForExit(), 0);
    if (c.onStandardError) {
      EXPECT_EQ(door.StandardError(), "\a\a\xE2\x96\xA0" + message.substr(3));
      EXPECT_EQ(door.CallerBytes(), "");
    } else {
      EXPECT_EQ(door.CallerBytes(), message);
    }
    const std::vector<std::string> log = door.LogLines();
    // No visit began: the error is the one line, with no start naming a node.
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "start-up error: " + message.substr(4, message.size() - 6));
  }
}

TEST(HostLaunch, AListeningDoorSaysWhereItWaitsForACaller) {
  TemporaryDirectory directory;
  WriteNode(directory, "GAP");
  const std::string port = std::to_string(FreeLoopbackPort());
  DoorRun door;
  ASSERT_TRUE(
      door.Start({.arguments = {"--dropdir=node1", "--com1=tcp:127.0.0.1:" + port, "SKARNV.CFG"},
                  .sysopTerminal = false,
                  .environment = {{"SKARNV_SYSLOG", "off"}}}));
  const std::string waiting = "\xe2\x96\xa0 Waiting for a caller on 127.0.0.1:" + port + "\r\n";
  EXPECT_TRUE(
      door.WaitUntil([&] { return door.StandardError().find(waiting) != std::string::npos; },
                     "said where it waits"));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.WaitForExit(), 0);
}

struct ShellRun {
  int status;
  std::string out;  // standard output, then standard error
};

// The door run from a shell with no terminal and nothing on standard input.
ShellRun Shell(std::vector<std::string> arguments,
               std::vector<std::pair<std::string, std::string>> environment = {}) {
  DoorRun run;
  if (!run.Start({.arguments = std::move(arguments),
                  .sysopTerminal = false,
                  .environment = std::move(environment)}))
    return {-1, {}};
  const int status = run.WaitForExit();
  return {status, run.StandardOutput() + run.StandardError()};
}

TEST(HostLaunch, HelpVersionAndARefusedOption) {
  const ShellRun help = Shell({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: skarnvik [OPTION]... CONFIG-FILE [/L | IRQ]\n"));
  EXPECT_NE(help.out.find("--com4=ENDPOINT"), std::string::npos);
  const ShellRun version = Shell({"SKARNV.CFG", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Skarnvik v2.0\n");
  const ShellRun refused = Shell({"--node=2", "SKARNV.CFG"}, {{"SKARNV_SYSLOG", "off"}});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "skarnvik: unknown option '--node=2' (skarnvik --help lists them)\n");
}

}  // namespace
