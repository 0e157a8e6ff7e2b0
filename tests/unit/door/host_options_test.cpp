// The host's options taken out of the command line, the drop-file directory they override,
// and the local logon that nobody could type a name for.
#include "door/host_options.h"

#include <gtest/gtest.h>

#include "base/session.h"
#include "door/command_line.h"
#include "door/startup.h"
#include "tests/unit/door/drop_test.h"

namespace {

// One command line: the arguments as given, the parameters left once the options are out, and the
// complaint, empty when nothing was refused.
struct OptionCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> parameters;
  std::string refused;
};

TEST(HostOptions, TakenOutBeforeTheParameters) {
  // Parameters are known by their place, so options must vanish without shifting the order of the
  // rest. A refused option is taken out too, and later refusals do not replace the first message.
  const OptionCase cases[] = {
      {"none", {"SKARNV.CFG", "/L"}, {"SKARNV.CFG", "/L"}, ""},
      {"in front, the parameters keep their places",
       {"--dropdir=/bbs/node{n}", "--com1=fd:5", "SKARNV.CFG", "5"},
       {"SKARNV.CFG", "5"},
       ""},
      {"behind and between", {"SKARNV.CFG", "--com4=stdio", "/L"}, {"SKARNV.CFG", "/L"}, ""},
      {"an unknown option",
       {"--node=2", "SKARNV.CFG"},
       {"SKARNV.CFG"},
       "unknown option '--node=2'"},
      {"COM5 is not a port",
       {"--com5=stdio", "SKARNV.CFG"},
       {"SKARNV.CFG"},
       "unknown option '--com5=stdio'"},
      {"an empty placeholder",
       {"--dropdir=", "SKARNV.CFG"},
       {"SKARNV.CFG"},
       "--dropdir= needs a directory"},
      {"an empty endpoint", {"--com2=", "SKARNV.CFG"}, {"SKARNV.CFG"}, "--com2= needs an endpoint"},
      {"the first refusal is the one shown", {"--a", "--b"}, {}, "unknown option '--a'"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = TakeHostOptions(c.arguments);
    EXPECT_EQ(options.parameters, c.parameters);
    EXPECT_EQ(options.refused, c.refused);
  }
  // Endpoints count from 0, so --com1 fills the first and --com3 the third, while the second stays
  // unset. The text after the equals sign is kept whole, with ",utf8" still attached.
  const HostOptions given =
      TakeHostOptions({"--dropdir=/bbs/node2", "--com1=fd:5", "--com3=tcp::2323,utf8", "x"});
  EXPECT_EQ(given.dropDir, "/bbs/node2");
  EXPECT_EQ(given.endpoints[0], "fd:5");
  EXPECT_FALSE(given.endpoints[1]);
  EXPECT_EQ(given.endpoints[2], "tcp::2323,utf8");
  EXPECT_TRUE(TakeHostOptions({"--help"}).help);
  EXPECT_TRUE(TakeHostOptions({"SKARNV.CFG", "--version"}).version);
}

TEST(HostOptions, UsageNamesEveryOptionVariableAndParameter) {
  const std::string usage = UsageText("skarnvik", "  --json   one object\n");
  // These are plain substring searches. SKARNV_SYSOP carries a trailing blank because
  // SKARNV_SYSOP_DIR would otherwise satisfy it even if the shorter name were gone.
  for (const char* word : {"CONFIG-FILE",
                           "/L",
                           "IRQ",
                           "--dropdir=DIR",
                           "--com1=ENDPOINT",
                           "--com4=ENDPOINT",
                           "--help",
                           "--version",
                           "/dev/ttyS0",
                           "stdio",
                           "fd:N",
                           "connect:HOST:PORT",
                           "tcp:HOST:PORT",
                           ",telnet",
                           ",utf8",
                           ",auto",
                           "SKARNV_COM1",
                           "SKARNV_COM4",
                           "SKARNV_DROPDIR",
                           "SKARNV_SOCKET_TELNET",
                           "SKARNV_SYSLOG",
                           "SKARNV_SYSOP ",
                           "SKARNV_SYSOP_DIR",
                           "COMSPEC",
                           "SHELL",
                           "PATH"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // The second argument of UsageText has to land ahead of the environment section. If it were left
  // out, find would give npos, the largest value, and this check would fail too.
  EXPECT_LT(usage.find("--json"), usage.find("Environment:")) << "own options among the options";
}

// The optional fields keep "not given" apart from "given but empty", a difference the rows below
// depend on.
struct DropDirCase {
  std::string name;
  std::optional<std::string> option;
  std::optional<std::string> variable;
  std::string path;
};

TEST(HostOptions, TheDropDirectoryReplacesLineTwo) {
  const DropDirCase cases[] = {
      {"neither: line 2", {}, {}, "cfgdir\\"},
      {"the variable", {}, "/bbs/node2", "/bbs/node2\\"},
      {"an empty variable is none", {}, "", "cfgdir\\"},
      {"the option wins over the variable", "/bbs/node3/", "/bbs/node2", "/bbs/node3/\\"},
      {"a backslash already there stays alone", "C:\\BBS\\NODE4\\", {}, "C:\\BBS\\NODE4\\"},
  };
  for (const DropDirCase& c : cases) {
    SCOPED_TRACE(c.name);
    DropScene scene;
    scene.directory.Write("SKARNV.CFG", "gap\r\ncfgdir\r\nBBS\r\nSam\r\n0\r\n");
    CommandLine.Parameters = {"SKARNV.CFG"};
    // Assigned in every row, even when it holds nothing, so an option from the row before does not
    // linger.
    DoorOptions.DropDir = c.option;
    if (c.variable) scene.machine.host.environment["SKARNV_DROPDIR"] = *c.variable;
    try {
      ReadConfigLines();
      // No drop file is written for these rows, so a stop here is let pass; the path is what
      // counts, and it has to be settled by then.
      ReadDropFile();
    } catch (const DoorStopped&) {
    }
    EXPECT_EQ(SessionInfo.DropFilePath, c.path);
  }
}

// /L asks for a local logon, where the name is typed by hand. With no keyboard present no key
// could ever arrive, so the door has to give up instead of waiting.
TEST(HostOptions, ALocalLogonWithNobodyToTypeEndsAtOnce) {
  DropScene scene;
  scene.directory.Write("SKARNV.CFG", "gap\r\ncfgdir\r\nBBS\r\nSam\r\n0\r\n");
  CommandLine.Parameters = {"SKARNV.CFG", "/L"};
  scene.machine.keyboard.present = false;
  EXPECT_EQ(scene.Run(ReadDoorConfig),
            "\a\a\xFE ERROR: Local logon needs a terminal to type the name on!\r\n");
  // The message alone would not show this: the door could have waited a while before giving up.
  EXPECT_EQ(scene.machine.clock.idleWaits, 0u) << "it did not wait for a key";
}

}  // namespace
