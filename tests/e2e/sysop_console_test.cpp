// The built door run headless, as a BBS host starts it (no terminal, a caller on a socket),
// with skarnvik-sysop looking in: the listing, the attach on a pseudo-terminal whose screen
// libvterm rebuilds, the credential check against another user, one console at a time, stale
// sockets, the socket gone after every end, and directories that are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"
#include "tests/support/read_until_closed.h"
#include "tests/support/terminal_screen.h"

namespace {

constexpr auto Patience = std::chrono::seconds(20);
constexpr uid_t Nobody = 65534;
constexpr int RunTimeErrorExit = 5;  // access denied: a directory where the log is
const std::string Tool = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik-sysop";

// Keys as a sysop's terminal sends them.
constexpr std::string_view F6 = "\x1b[17~", F7 = "\x1b[18~", F9 = "\x1b[20~", F10 = "\x1b[21~",
                           AltD =
                               "\x1b"
                               "d",
                           Escape = "\x1b", Detach = "\x1d";

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// A console: skarnvik-sysop on a pseudo-terminal of the given size, whose screen libvterm
// rebuilds; what it says when it ends is on that screen too.
struct Console {
  Console(const std::string& directory, std::vector<std::string> arguments, int rows = 25,
          int columns = 80) {
    // The test's own doors alone: a door of another test may be in the user's other places.
    arguments.insert(arguments.begin(), "--dir=" + directory);
    started = run.Start({.program = "skarnvik-sysop",
                         .arguments = std::move(arguments),
                         .rows = rows,
                         .columns = columns,
                         .environment = {{"SKARNV_SYSOP_DIR", directory}}});
  }
  ::testing::AssertionResult Shows(std::string_view text) { return run.WaitFor(Side::Sysop, text); }
  TerminalScreen& Screen() { return run.Screen(Side::Sysop); }
  void Type(std::string_view keys) { run.Type(Side::Sysop, keys); }
  DoorRun run;
  ::testing::AssertionResult started = ::testing::AssertionFailure();
};

class ConsoleDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable by another user (0711: not writable by anyone else), so that what stops
    // another user is the socket's mode and the door's own check.
    std::string pattern = "/tmp/skarnvik-console-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    consoleDir_ = pattern;
    ::chmod(consoleDir_.c_str(), 0711);
    dir_.Write("SKARNV.CFG",
               "GAP\r\n.\r\nTest BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n"
               "10\r\n100\r\nY\r\nN\r\n");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(consoleDir_, ignored);
  }

  // The door as a BBS host starts it: no terminal, the caller on an inherited socket.
  void Start(int minutes = 45, std::vector<std::pair<std::string, std::string>> env = {},
             bool sysopTerminal = false) {
    dir_.Write("DOOR.SYS", DoorSysText(true, "19200", {{4, "3"}, {19, std::to_string(minutes)}}));
    env.emplace_back("SKARNV_SYSOP_DIR", consoleDir_);
    if (std::none_of(env.begin(), env.end(), [](const auto& v) { return v.first == "COMSPEC"; }))
      env.emplace_back("COMSPEC", "/bin/sh");
    env.emplace_back("PS1", "shell> ");
    ASSERT_TRUE(door_.Start({.arguments = {"SKARNV.CFG"},
                             .caller = CallerLine::Descriptor,
                             .sysopTerminal = sysopTerminal,
                             .callerRows = 23,
                             .environment = env}));
  }

  std::string SocketPath(int node = 3) const {
    return consoleDir_ + "/node" + std::to_string(node) + ".sock";
  }
  bool SocketThere(int node = 3) const { return std::filesystem::exists(SocketPath(node)); }

  TerminalScreen& CallerScreen() { return door_.Screen(Side::Caller); }
  void AtTheMenu() {
    ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
    ASSERT_TRUE(door_.WaitUntil([this] { return SocketThere(); }, "listened"));
  }
  void CallerTypes(std::string_view bytes) { door_.Type(Side::Caller, bytes); }

  // skarnvik-sysop with its input from a pipe, as a script would run it; as another user
  // when uid is given.
  ToolRun RunTool(std::vector<std::string> arguments, std::string_view input = "",
                  std::optional<uid_t> uid = std::nullopt) {
    std::string program = Tool;
    if (uid) {  // a copy another user may run
      program = consoleDir_ + "/skarnvik-sysop";
      std::filesystem::copy_file(Tool, program, std::filesystem::copy_options::overwrite_existing);
      ::chmod(program.c_str(), 0755);
    }
    int in[2], out[2], err[2];
    ToolRun run;
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      return run;
    const pid_t child = fork();
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (uid && (setgid(*uid) != 0 || setuid(*uid) != 0)) _exit(126);
      setenv("SKARNV_SYSOP_DIR", consoleDir_.c_str(), 1);
      std::string only = "--dir=" + consoleDir_;
      std::vector<char*> argv{const_cast<char*>("skarnvik-sysop"), only.data()};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    const auto until = std::chrono::steady_clock::now() + Patience;
    ReadUntilClosed(out[0], run.out, until);
    ReadUntilClosed(err[0], run.err, until);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  TemporaryDirectory dir_;
  std::string consoleDir_;
  DoorRun door_;
};

// A dead door's socket: bound once, nobody listening any more.
void LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(ConsoleDoor, ListsTheNodeAndShowsItsLocalScreenUntilDetached) {
  Start();
  AtTheMenu();
  struct stat info {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const ToolRun list = RunTool({});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("   3  Ada Lovelace"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(std::to_string(door_.Pid())), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(dir_.Path().string()), std::string::npos) << list.out;

  Console console(consoleDir_, {"3"});
  ASSERT_TRUE(console.started);
  ASSERT_TRUE(console.Shows("Time Left : 45"));
  EXPECT_EQ(ScreenDifferences(CallerScreen(), console.Screen(), 23, true), "");
  EXPECT_NE(console.Screen().Row(24).find("Ada Lovelace"), std::string::npos);

  console.Type(F7);  // a key of the local keyboard
  ASSERT_TRUE(console.Shows("Time Left : 50"));
  console.Type(Detach);
  EXPECT_EQ(console.run.WaitForExit(), 0);
  EXPECT_NE(console.Screen().Text().find("detached from node 3"), std::string::npos);

  // The door carries on as before.
  EXPECT_NE(RunTool({}).out.find("   3  Ada Lovelace                 50"), std::string::npos);
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_FALSE(SocketThere());
}

// DORINFO.DEF has no line for the node: a host names the file after it, and that is the
// node each door is on, so two nodes of one configuration get a console each.
TEST_F(ConsoleDoor, DoorsOnTwoNodesFromDorinfoFilesEachHaveTheirConsole) {
  dir_.Write(
      "SKARNV.CFG",
      "RBBS\r\n.\r\nTest BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n10\r\n100\r\nY\r\nN\r\n");
  const auto dorinfo = [](const std::string& first) {
    return "TEST BBS\r\nTHE\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\n" + first +
           "\r\nLOVELACE\r\nLondon\r\n1\r\n50\r\n45\r\n-1\r\n";
  };
  dir_.Write("node1/DORINFO1.DEF", dorinfo("ADA"));
  dir_.Write("node2/DORINFO2.DEF", dorinfo("BYRON"));
  DoorRun second;
  const auto start = [this](DoorRun& door, const std::string& node) {
    return door.Start({.arguments = {"--dropdir=" + node, "SKARNV.CFG"},
                       .directory = dir_.Path(),
                       .caller = CallerLine::Descriptor,
                       .sysopTerminal = false,
                       .environment = {{"SKARNV_SYSOP_DIR", consoleDir_}}});
  };
  ASSERT_TRUE(start(door_, "node1"));
  ASSERT_TRUE(start(second, "node2"));
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
  ASSERT_TRUE(second.WaitFor(Side::Caller, "[Q]"));
  ASSERT_TRUE(door_.WaitUntil([this] { return SocketThere(1) && SocketThere(2); }, "listened"));

  const ToolRun list = RunTool({});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("   1  ADA LOVELACE"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("   2  BYRON LOVELACE"), std::string::npos) << list.out;
  Console console(consoleDir_, {"2"});
  ASSERT_TRUE(console.started);
  ASSERT_TRUE(console.Shows("BYRON LOVELACE"));
  console.Type(Detach);
  EXPECT_EQ(console.run.WaitForExit(), 0);

  CallerTypes("q");
  second.Type(Side::Caller, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_FALSE(SocketThere(1));
  EXPECT_FALSE(SocketThere(2));
}

TEST_F(ConsoleDoor, ASmallerConsoleShowsTheTopLeftOfTheScreen) {
  Start();
  AtTheMenu();
  Console console(consoleDir_, {"3"}, 10, 40);
  ASSERT_TRUE(console.Shows("Main Menu"));
  for (int row = 1; row <= 10; ++row) {
    std::string left = CallerScreen().Row(row).substr(0, 40);
    while (!left.empty() && left.back() == ' ') left.pop_back();
    EXPECT_EQ(console.Screen().Row(row), left) << row;
  }
}

// A hello sent on the node's socket by another user's own program, past the tool's checks:
// what came back ("E:" and the refusal), or why the connection failed.
std::string HelloAs(uid_t uid, const std::string& path) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "pipe";
  const pid_t child = fork();
  if (child == 0) {
    std::string said = "setuid";
    if (setgid(uid) == 0 && setuid(uid) == 0) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        said = std::string("connect: ") + std::strerror(errno);
      } else {
        (void)!::send(fd, "H\x04\x00list", 7, MSG_NOSIGNAL);
        char reply[512];
        const ssize_t n = ::read(fd, reply, sizeof reply);
        said = n > 3 ? std::string(1, reply[0]) + ":" + std::string(reply + 3, n - 3) : "nothing";
      }
    }
    (void)!::write(out[1], said.data(), said.size());
    _exit(0);
  }
  ::close(out[1]);
  std::string said;
  ReadUntilClosed(out[0], said, std::chrono::steady_clock::now() + Patience);
  ::close(out[0]);
  waitpid(child, nullptr, 0);
  return said;
}

TEST_F(ConsoleDoor, AnotherUserIsRefusedByTheToolAndByTheDoor) {
  Start();
  AtTheMenu();
  // The tool of another user does not trust a directory it does not own: nothing is sent.
  const ToolRun byTool = RunTool({"3"}, std::string(F9), Nobody);
  EXPECT_EQ(byTool.status, 1);
  EXPECT_EQ(byTool.err, "skarnvik-sysop: " + consoleDir_ + " belongs to another user, root (0)\n");
  EXPECT_EQ(byTool.out, "");
  // A program of that user's own is stopped by the socket's mode and, with the mode opened
  // up, by the door's check on the peer's credentials.
  EXPECT_EQ(HelloAs(Nobody, SocketPath()), "connect: Permission denied");
  ASSERT_EQ(::chmod(SocketPath().c_str(), 0666), 0);
  EXPECT_EQ(HelloAs(Nobody, SocketPath()), "E:permission refused: node 3 belongs to another user");
  // F9 was never pressed: the door still runs for the caller.
  EXPECT_EQ(RunTool({}).status, 0);
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

TEST_F(ConsoleDoor, OneConsoleAtATimeAndForceTakesOver) {
  Start();
  AtTheMenu();
  Console first(consoleDir_, {"3"});
  ASSERT_TRUE(first.Shows("Time Left"));
  const ToolRun second = RunTool({"3"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "skarnvik-sysop: node 3 already has a sysop console\n");
  Console third(consoleDir_, {"3", "--force"});
  ASSERT_TRUE(third.Shows("Time Left"));
  EXPECT_EQ(first.run.WaitForExit(), 0);
  EXPECT_TRUE(first.Shows("node 3 was taken over by another sysop console"));
  third.Type(F7);
  ASSERT_TRUE(third.Shows("Time Left : 50")) << "the new console has the keyboard";
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_EQ(third.run.WaitForExit(), 0);
  EXPECT_TRUE(third.Shows("node 3 has ended"));
}

TEST_F(ConsoleDoor, StaleSocketsAreCleanedByTheNextDoorAndByTheListing) {
  LeaveStaleSocket(SocketPath(3));
  LeaveStaleSocket(SocketPath(8));
  Start();
  AtTheMenu();  // its own node's stale socket did not stop the door from listening
  EXPECT_FALSE(SocketThere(8)) << "swept when the door started";
  LeaveStaleSocket(SocketPath(9));
  const ToolRun list = RunTool({});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.find("\n   9  "), std::string::npos);
  EXPECT_FALSE(SocketThere(9));
  LeaveStaleSocket(SocketPath(9));
  const ToolRun attach = RunTool({"9"});
  EXPECT_EQ(attach.err, "skarnvik-sysop: no such node 9\n");
  EXPECT_FALSE(SocketThere(9));
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

TEST_F(ConsoleDoor, TheToolsErrorsAreOneLineEach) {
  EXPECT_EQ(RunTool({}).err, "skarnvik-sysop: no doors running\n");
  EXPECT_EQ(RunTool({"3"}).err, "skarnvik-sysop: no doors running\n");
  // A "door" that takes the connection and never answers.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath(5).c_str());
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  const auto started = std::chrono::steady_clock::now();
  const ToolRun attach = RunTool({"5"});
  EXPECT_EQ(attach.err, "skarnvik-sysop: node 5 does not answer\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(RunTool({}).err, "skarnvik-sysop: node 5: the door does not answer\n");
  EXPECT_EQ(RunTool({"4"}).err, "skarnvik-sysop: no such node 4\n");
  ::close(silent);
}

struct EndCase {
  const char* name;
  bool brokenLog;  // the Exited line cannot be written: a run-time error
  int minutes;
  std::string callerTypes, consoleTypes;
  int signal;
  bool hangUp;
};

class ConsoleDoorEnds : public ConsoleDoor, public ::testing::WithParamInterface<EndCase> {};

// Every end the door handles takes the socket with it, also with a console attached.
TEST_P(ConsoleDoorEnds, RemoveTheSocket) {
  const EndCase& c = GetParam();
  Start(c.minutes);
  AtTheMenu();
  Console console(consoleDir_, {"3"});
  ASSERT_TRUE(console.Shows("Time Left"));
  if (c.brokenLog) {
    std::filesystem::remove(dir_.Path() / "SKARNV.LOG");
    std::filesystem::create_directory(dir_.Path() / "SKARNV.LOG");
  }
  if (!c.consoleTypes.empty()) console.Type(c.consoleTypes);
  if (!c.callerTypes.empty()) CallerTypes(c.callerTypes);
  if (c.signal != 0) door_.Signal(c.signal);
  if (c.hangUp) door_.HangUp(Side::Caller);
  EXPECT_EQ(door_.WaitForExit(), c.brokenLog ? RunTimeErrorExit : 0);
  EXPECT_FALSE(SocketThere());
  EXPECT_EQ(console.run.WaitForExit(), 0);
  EXPECT_TRUE(console.Shows("node 3 has ended"));
}

INSTANTIATE_TEST_SUITE_P(Ends, ConsoleDoorEnds,
                         ::testing::Values(EndCase{"Quit", false, 45, "q", "", 0, false},
                                           EndCase{"F9", false, 45, "", std::string(F9), 0, false},
                                           EndCase{"TimeUsedUp", false, 4, "", std::string(F6), 0,
                                                   false},
                                           EndCase{"Carrier", false, 45, "", "", 0, true},
                                           EndCase{"RunTimeError", true, 45, "q", "", 0, false},
                                           EndCase{"Sigterm", false, 45, "", "", SIGTERM, false},
                                           EndCase{"Sighup", false, 45, "", "", SIGHUP, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConsoleDoor, AnUnsafeDirectoryIsRefusedWithOneLineAndTheDoorRunsOn) {
  ::chmod(consoleDir_.c_str(), 0733);
  Start();
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_EQ(door_.StandardError(),
            "No sysop console: " + consoleDir_ + " is writable by other users.\r\n");
  EXPECT_FALSE(SocketThere());
}

TEST_F(ConsoleDoor, OffMeansNoSocket) {
  Start(45, {{"SKARNV_SYSOP", "off"}});
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
  EXPECT_FALSE(SocketThere());
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_EQ(door_.StandardError(), "");
}

// The door headless, or with a terminal of its own as well: either way the console shows the
// door's local screen, through a chat the console starts, types in and ends.
class ConsoleChat : public ConsoleDoor, public ::testing::WithParamInterface<bool> {
 protected:
  // The console shows what the door's local screen holds: with a terminal of the door's
  // own, all 25 rows as that terminal shows them; headless, the caller's rows 1-23 and the
  // status area.
  void ExpectConsoleShowsTheLocalScreen(Console& console) {
    const bool terminal = GetParam();
    ASSERT_TRUE(door_.WaitUntil(
        [&] {
          console.run.Pump(std::chrono::milliseconds(20));
          return terminal ? ScreenDifferences(door_.Screen(Side::Sysop), console.Screen(), 25, true)
                                .empty()
                          : ScreenDifferences(CallerScreen(), console.Screen(), 23, true).empty();
        },
        "showed the local screen on the console"))
        << "console:\n"
        << console.Screen().Text();
    EXPECT_NE(console.Screen().Row(25).find("Time Left"), std::string::npos);
  }
};

TEST_P(ConsoleChat, TheConsoleChatsWithTheCallerAndDetaches) {
  Start(45, {}, GetParam());
  AtTheMenu();
  Console console(consoleDir_, {"3"});
  ASSERT_TRUE(console.Shows("Time Left : 45"));
  console.Type(F7);
  ASSERT_TRUE(console.Shows("Time Left : 50"));
  ExpectConsoleShowsTheLocalScreen(console);
  const std::string menu = CallerScreen().Text(23);

  console.Type(F10);
  ASSERT_TRUE(console.Shows(" Chat Mode "));
  console.Type("Hello from your sysop\r");
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "Hello from your sysop"));
  CallerTypes("Hi there");
  ASSERT_TRUE(console.Shows("Hi there"));
  ExpectConsoleShowsTheLocalScreen(console);

  console.Type(Escape);
  ASSERT_TRUE(door_.WaitUntil([&] { return CallerScreen().Text(23) == menu; },
                              "gave the caller the menu back"));
  ExpectConsoleShowsTheLocalScreen(console);
  console.Type(Detach);
  EXPECT_EQ(console.run.WaitForExit(), 0);
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Doors, ConsoleChat, ::testing::Values(false, true), [](const auto& param) {
  return std::string(param.param ? "WithATerminal" : "Headless");
});

TEST_F(ConsoleDoor, AConsoleThatGoesAwayInTheMiddleOfAChatEndsIt) {
  Start();
  AtTheMenu();
  const std::string menu = CallerScreen().Text(23);
  {
    Console console(consoleDir_, {"3"});
    ASSERT_TRUE(console.Shows("Time Left"));
    console.Type(F10);
    ASSERT_TRUE(door_.WaitFor(Side::Caller, " Chat Mode "));
  }  // the console is killed
  ASSERT_TRUE(door_.WaitUntil([&] { return CallerScreen().Text(23) == menu; },
                              "ended the chat as Escape would"));
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

TEST_F(ConsoleDoor, TheShellRunsOnTheConsoleAndExitReturnsToTheDoor) {
  Start();
  AtTheMenu();
  const std::string menu = CallerScreen().Text(23);
  Console console(consoleDir_, {"3"}, 30, 100);
  ASSERT_TRUE(console.Shows("Time Left"));
  console.Type(AltD);
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "Your sysop has dropped to DOS....."));
  ASSERT_TRUE(console.Shows("shell>"));
  console.Type("stty size; pwd\r");
  ASSERT_TRUE(console.Shows("30 100")) << "the shell's terminal has the console's size";
  EXPECT_TRUE(console.Shows(dir_.Path().string())) << "in the door's directory";
  CallerTypes("x");  // kept for the door, read after the shell
  console.Type("exit\r");
  ASSERT_TRUE(door_.WaitUntil([&] { return CallerScreen().Text(23) == menu; },
                              "repainted the caller's screen"));
  ASSERT_TRUE(console.Shows("Time Left"));
  EXPECT_EQ(console.Screen().Text().find("shell>"), std::string::npos)
      << "the door's screen, painted in full";
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

TEST_F(ConsoleDoor, AConsoleThatGoesAwayInTheMiddleOfAShellHangsItUpAndTheDoorCarriesOn) {
  Start();
  AtTheMenu();
  const std::string menu = CallerScreen().Text(23);
  {
    Console console(consoleDir_, {"3"});
    ASSERT_TRUE(console.Shows("Time Left"));
    console.Type(AltD);
    ASSERT_TRUE(console.Shows("shell>"));
  }  // the console is killed
  ASSERT_TRUE(door_.WaitUntil([&] { return CallerScreen().Text(23) == menu; },
                              "repainted the caller's screen after the shell"));
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

// A console attached as a raw client that types as fast as its socket takes keys (about a
// megabyte a second) and reads whatever the door draws.
class FloodingConsole {
 public:
  explicit FloodingConsole(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string hello = "attach 25 80";
    std::string frame = "H";
    frame += static_cast<char>(hello.size());
    frame += '\0';
    (void)!::send(fd_, (frame + hello).data(), frame.size() + hello.size(), MSG_NOSIGNAL);
    reading_ = std::thread([this] {
      char buffer[65536];
      while (!stop_ && ::recv(fd_, buffer, sizeof buffer, 0) > 0) {
      }
    });
    typing_ = std::thread([this] {
      std::string keys = "K";
      keys += static_cast<char>(0x00);
      keys += static_cast<char>(0x10);  // 4096 keys a frame
      keys += std::string(4096, 'x');
      while (!stop_ && ::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL) > 0) ++frames_;
    });
  }
  ~FloodingConsole() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (reading_.joinable()) reading_.join();
    if (typing_.joinable()) typing_.join();
    ::close(fd_);
  }
  long Frames() const { return frames_; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> frames_{0};
  std::thread reading_, typing_;
};

// The caller lists 150 boards, with and without a console that floods keys meanwhile. What
// the console types must not starve the caller, whose keys the door takes after local ones.
TEST_F(ConsoleDoor, AConsoleThatFloodsKeysDoesNotStarveTheCaller) {
  std::string registry;
  for (int i = 1; i <= 150; ++i) {
    const EntryBytes record = EncodeEntry(
        {"Some Caller", "Board " + std::to_string(i), "555-123-4567", "33600", "About it", "", ""});
    registry.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  dir_.Write("SKARNV.DAT", registry);
  Start();
  AtTheMenu();
  const auto listing = [&](bool backAtTheMenu) {
    const auto start = std::chrono::steady_clock::now();
    CallerTypes("r" + std::string(150, 'Y'));
    EXPECT_TRUE(door_.WaitFor(Side::Caller, "That is the end of the list."));
    const auto took = std::chrono::steady_clock::now() - start;
    if (backAtTheMenu) {
      CallerTypes(" ");  // any key after the list
      EXPECT_TRUE(door_.WaitFor(Side::Caller, "Your choice"));
    }
    door_.Screen(Side::Caller).Feed("\x1b[2J");
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
  };
  const auto quiet = listing(true);
  std::chrono::milliseconds flooded{};
  long frames = 0;
  {
    FloodingConsole console(SocketPath());
    door_.Settle(std::chrono::milliseconds(200));
    flooded = listing(false);
    frames = console.Frames();
  }
  std::printf("150 entries listed in %lld ms, %lld ms with a console flooding keys (%ld KB)\n",
              static_cast<long long>(quiet.count()), static_cast<long long>(flooded.count()),
              frames * 4);
  EXPECT_GT(frames, 0) << "the console typed nothing";
  // The bound the door keeps is twice; a loaded machine gets room on top.
  EXPECT_LT(flooded, 2 * quiet + std::chrono::milliseconds(500));
  // Where the console's keys left the menu is theirs to say: the host ends the visit.
  door_.Signal(SIGTERM);
  EXPECT_EQ(door_.WaitForExit(), 0);
}

// A shell that ignores SIGHUP is killed after the grace: the console's going away never
// leaves the caller frozen.
TEST_F(ConsoleDoor, AShellThatIgnoresTheHangUpIsKilledWhenItsConsoleGoes) {
  dir_.Write("stubborn.sh",
             "#!/bin/sh\ntrap '' HUP\necho $$ > shell.pid\necho stubborn shell up\n"
             "while :; do sleep 1; done\n");
  ::chmod((dir_.Path() / "stubborn.sh").c_str(), 0755);
  Start(45, {{"COMSPEC", (dir_.Path() / "stubborn.sh").string()}});
  AtTheMenu();
  const std::string menu = CallerScreen().Text(23);
  {
    Console console(consoleDir_, {"3"});
    ASSERT_TRUE(console.Shows("Time Left"));
    console.Type(AltD);
    ASSERT_TRUE(console.Shows("stubborn shell up"));
  }  // the console is killed
  const pid_t shellPid = std::stoi(dir_.Read("shell.pid"));
  EXPECT_TRUE(door_.WaitUntil([&] { return ::kill(shellPid, 0) != 0 && errno == ESRCH; },
                              "the shell gone with its console"));
  ASSERT_TRUE(door_.WaitUntil([&] { return CallerScreen().Text(23) == menu; },
                              "repainted the caller's screen after the shell"));
  CallerTypes("q");
  EXPECT_EQ(door_.WaitForExit(), 0);
}

}  // namespace
