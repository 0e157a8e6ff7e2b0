// The example drop-file directories read through the door's own start-up steps, and the
// skarnvik-info program on them: the record on standard output, the door's error on
// standard error with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "door/command_line.h"
#include "door/startup.h"
#include "tests/support/door_run.h"
#include "tests/unit/door/drop_test.h"

namespace {

// Compares start-up results with exact expected values, first inside the test process and then
// through child processes. The first test changes into each example directory and calls
// ReadConfigLines and ReadDropFile, so it depends on the current directory and on the door's
// global state. The other tests go mostly through RunInfo, which turns one argument string into a
// finished run with status and both streams. They use either an example directory or files written
// to the fixture's scratch directory. Output is largely compared byte for byte, so a changed field
// order or message wording shows up here.
const std::filesystem::path Examples = std::filesystem::path(SKARNVIK_SOURCE_DIR) / "examples";
// Serves the existence check and the copy made for the missing-module test; RunInfo passes the
// bare program name instead.
const std::filesystem::path InfoProgram =
    std::filesystem::path(SKARNVIK_BINARY_DIR) / "skarnvik-info";

struct ExampleCase {
  std::string directory;
  Caller caller;
};

TEST(Examples, EachReadsAsItsCaller) {
  // Caller texts are the raw code page 437 bytes of the drop files, so the o-umlaut is the single
  // byte 0x94 here, not UTF-8. A field the test expects to be absent is an empty string.
  const ExampleCase cases[] = {
      {"gap",
       {"Astrid Lindqvist", "Tidewater", "G\x94teborg, Sweden", "031-555-0142", true, 50, 38400, 47,
        1, true, 1}},
      {"rbbs",
       {"BJORN ERIKSEN", "BJORN ERIKSEN", "Tromso, Norway", "", true, 30, 19200, 55, 2, false, 1}},
      {"wc",
       {"Maija Virtanen", "Maija Virtanen", "Turku, Finland", "358-2-555-0177", true, 40, 9600, 38,
        1, true, 2}},
      {"sf", {"Pedro Alvarez", "Pedro Alvarez", "", "", true, 25, 14400, 33, 1, true, 3}},
      {"wwiv", {"Kenji Watanabe", "Nightowl", "", "", true, 60, 57600, 46, 1, false, 1}},
      {"tribbs", {"Olu Adeyemi", "Olu", "", "", true, 35, 28800, 52, 2, false, 4}},
      {"door32", {"Ingrid Dahl", "Fjordcat", "", "", true, 45, 115200, 52, 1, false, 2}},
      {"pcb",
       {"HANNA SCHMIDT", "HANNA SCHMIDT", "KIEL, GERMANY", "0431-555-012", true, 20, 9600, 41, 1,
        true, 3}},
  };
  // The configuration is named by a relative path, so each case must run inside its own directory.
  // The old directory is put back before the next case.
  const std::filesystem::path previous = std::filesystem::current_path();
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.directory);
    FakeMachine machine;
    std::filesystem::current_path(Examples / c.directory);
    // Set after FakeMachine is constructed, because that resets the door's state.
    CommandLine.Parameters = {"SKARNV.CFG"};
    try {
      ReadConfigLines();
      ReadDropFile();
    } catch (const DoorStopped&) {
      // A stopped door is recorded without leaving the loop, so the directory is still restored
      // below and the remaining examples still run.
      ADD_FAILURE() << machine.console.output;
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(CallerFromSession(), c.caller);
    // The path is kept in DOS form with a closing backslash, whatever the host system uses.
    EXPECT_EQ(SessionInfo.DropFilePath, "node1\\");
  }
}

struct InfoRun {
  // Stays -1 when the program could not be started, which none of the expected statuses 0, 1 and 2
  // can match.
  int status = -1;
  std::string out, err;
};

// Runs skarnvik-info in directory with the arguments (split at blanks), its two streams
// caught apart.
InfoRun RunInfo(const std::filesystem::path& directory, const std::string& arguments,
                std::vector<std::pair<std::string, std::string>> environment = {}) {
  DoorRunOptions options{.program = "skarnvik-info",
                         .directory = directory,
                         .sysopTerminal = false,
                         .environment = std::move(environment)};
  std::istringstream words(arguments);
  // No shell is involved: blanks alone separate arguments and quotes have no meaning, so an
  // argument cannot contain a blank. An empty string gives no arguments.
  for (std::string word; words >> word;) options.arguments.push_back(word);
  DoorRun run;
  if (!run.Start(options)) return {};
  // The streams are collected only after the program has ended, so they hold its whole output.
  const int status = run.WaitForExit();
  return {status, run.StandardOutput(), run.StandardError()};
}

class InfoProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test program is built after skarnvik-info, so a missing program is a failure.
    ASSERT_TRUE(std::filesystem::exists(InfoProgram)) << InfoProgram;
  }
  FakeMachine machine;  // resets the door's state for the in-process parts
  // GoogleTest builds a new fixture for each test, so files written by one test are not seen by
  // the next.
  TemporaryDirectory scratch;
};

TEST_F(InfoProgramTest, PrintsTheRecordOneFieldALine) {
  const InfoRun run = RunInfo(Examples / "wwiv", "SKARNV.CFG");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The whole text is compared, which fixes the field order as well as the values. Empty fields
  // keep their line, with the blank after the colon.
  EXPECT_EQ(run.out,
            "UserName: Kenji Watanabe\nUserAlias: Nightowl\nCallingFrom: \nPhoneNumber: \n"
            "AnsiEnabled: true\nSecurityLevel: 60\nBaudRate: 57600\nMinutesLeft: 46\n"
            "ComPort: 1\nErrorCorrected: false\nNodeNumber: 1\nDropFilePath: node1\\\n"
            "BbsName: Harbour Lights BBS\nSysopName: Sysop Sam\nLockedBaud: 0\n"
            "CallerLine: /dev/ttyS0\n"
            "TextSetting: Welcome to the board list of Harbour Lights BBS\nMinAddLevel: 10\n"
            "SysopLevel: 100\nDeleteEnabled: true\nBellEnabled: false\n"
            "PromptTexts: " +
                (std::filesystem::path(SKARNVIK_BINARY_DIR) / "SKARNV.OVR").string() + "\n");
}

TEST_F(InfoProgramTest, TakesTheDoorsOptionsAndChecksLinesSixToTen) {
  // The caller is on COM1, so an endpoint given for COM2 must leave fd:5 in place.
  const InfoRun door32 = RunInfo(Examples / "door32", "--com2=stdio SKARNV.CFG");
  EXPECT_EQ(door32.status, 0) << door32.err;
  EXPECT_NE(door32.out.find("ComPort: 1\n"), std::string::npos) << door32.out;
  EXPECT_NE(door32.out.find("CallerLine: fd:5\n"), std::string::npos) << door32.out;
  const InfoRun given = RunInfo(Examples / "door32", "--com1=fd:9 SKARNV.CFG");
  EXPECT_NE(given.out.find("CallerLine: fd:9\n"), std::string::npos) << "the option wins";
  const InfoRun variable = RunInfo(Examples / "door32", "SKARNV.CFG", {{"SKARNV_COM1", "stdio"}});
  EXPECT_NE(variable.out.find("CallerLine: stdio\n"), std::string::npos) << "so does the variable";

  scratch.Write("n7/DOOR.SYS", "COM1:\r\n2400\r\n");
  scratch.Write("SKARNV.CFG", "GAP\r\nnowhere\r\nBBS\r\nSam\r\n0\r\nText\r\nten\r\n");
  const InfoRun moved = RunInfo(scratch.Path(), "--dropdir=n7 SKARNV.CFG");
  EXPECT_EQ(moved.status, 1) << "read from n7, then line 7 is refused as the door would";
  EXPECT_EQ(moved.out, "");
  EXPECT_EQ(moved.err,
            "Runtime error 106: invalid number in SKARNV.CFG: Invalid numeric format\r\n");

  // A refused option ends with 2, apart from the 1 used for the door's own errors.
  const InfoRun refused = RunInfo(scratch.Path(), "--node=7 SKARNV.CFG");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "skarnvik-info: unknown option '--node=7' (skarnvik-info --help lists them)\n");
  const InfoRun help = RunInfo(scratch.Path(), "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
  EXPECT_NE(help.out.find("--dropdir=DIR"), std::string::npos);
  const InfoRun version = RunInfo(scratch.Path(), "--version");
  EXPECT_EQ(version.out, "skarnvik-info (Skarnvik v2.0)\n");
}

TEST_F(InfoProgramTest, JsonEscapesControlBytesAndWritesCodePage437AsUtf8) {
  // A name with a zero byte, a quote, a backslash and o-umlaut (0x94), from a TRIBBS.SYS.
  scratch.Write("SKARNV.CFG", "tribbs\r\nn1\r\nThe \"Q\" BBS\r\nSam\r\n0\r\n");
  using namespace std::string_literals;
  scratch.Write("n1/tribbs.sys",
                "1\r\nJ\x94rg\0X\r\n\r\n5\r\nN\r\nN\r\n9\r\n"s +
                    "\r\n\r\n\r\n1\r\n0\r\n0\r\n\r\n\r\nN\r\n\r\n\r\nback\\slash\r\n");
  const InfoRun run = RunInfo(scratch.Path(), "--json SKARNV.CFG");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"UserName\":\"J\xC3\xB6rg\\u0000X\",\"UserAlias\":\"back\\\\slash\","
            "\"CallingFrom\":\"\",\"PhoneNumber\":\"\",\"AnsiEnabled\":false,\"SecurityLevel\":5,"
            "\"BaudRate\":0,\"MinutesLeft\":9,\"ComPort\":0,\"ErrorCorrected\":false,"
            "\"NodeNumber\":1,\"DropFilePath\":\"n1\\\\\",\"BbsName\":\"The \\\"Q\\\" BBS\","
            "\"SysopName\":\"Sam\",\"LockedBaud\":0,\"CallerLine\":\"none\",\"TextSetting\":\"\","
            "\"MinAddLevel\":0,\"SysopLevel\":0,\"DeleteEnabled\":true,\"BellEnabled\":false,"
            "\"PromptTexts\":\"" +
                (std::filesystem::path(SKARNVIK_BINARY_DIR) / "SKARNV.OVR").string() + "\"}\n");
  // The line form keeps each field on its line: the zero byte shows as ^@.
  const InfoRun lines = RunInfo(scratch.Path(), "SKARNV.CFG");
  EXPECT_TRUE(lines.out.starts_with("UserName: J\xC3\xB6rg^@X\nUserAlias: back\\slash\n"))
      << lines.out;
}

TEST_F(InfoProgramTest, TheDoorsErrorGoesToStandardErrorWithStatus1) {
  scratch.Write("SKARNV.CFG", "GAP\r\nnowhere\r\nBBS\r\nSam\r\n0\r\n");
  const InfoRun missing = RunInfo(scratch.Path(), "SKARNV.CFG");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // The directory is reported in upper case although the configuration has it in lower case. The
  // three bytes after the two bells are U+25A0 in UTF-8.
  EXPECT_EQ(missing.err, "\a\a\xE2\x96\xA0 ERROR: NOWHERE\\DOOR.SYS not found!\r\n");

  // SKARNV.CFG is present in this directory, yet it is not picked up unless it is named.
  const InfoRun noConfig = RunInfo(scratch.Path(), "");
  EXPECT_EQ(noConfig.status, 1);
  EXPECT_EQ(noConfig.err,
            "\a\a\xE2\x96\xA0 ERROR: Config file name not specified on command line!\r\n");
}

TEST_F(InfoProgramTest, LocalLogonShowsTheConfigurationAloneAndAsksForNothing) {
  // Neither the drop-file kind nor the directory is valid, so status 0 shows that a local logon
  // needs neither.
  scratch.Write("SKARNV.CFG", "unknown\r\nnowhere\r\nBBS\r\nSam\r\n19200\r\n");
  const InfoRun run = RunInfo(scratch.Path(), "SKARNV.CFG /l </dev/null");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("UserName: \n"), std::string::npos);
  EXPECT_NE(run.out.find("DropFilePath: nowhere\n"), std::string::npos);  // no backslash added
  EXPECT_NE(run.out.find("LockedBaud: 19200\n"), std::string::npos);
  EXPECT_EQ(run.err, "");  // no locked-speed line: the drop file was not read
}

// skarnvik-info refuses what the door refuses at start-up, with the door's own message: the
// door (with no terminal) writes it to standard error and ends with 0, skarnvik-info writes
// the same bytes there and ends with 1.
TEST_F(InfoProgramTest, RefusesWhatTheDoorRefusesWithTheDoorsMessage) {
  // The door runs here too, so what it writes stays out of the source tree. Without the recursive
  // option the node1 subdirectory's drop file would not be copied.
  std::filesystem::copy(Examples / "wwiv", scratch.Path(),
                        std::filesystem::copy_options::recursive);
  // Four faulty endpoints and one numeric parameter. The first differs from the accepted line at
  // the end of this test only in having utf8 where that has telnet.
  const std::vector<std::string> refused = {
      "--com1=fd:5,utf8,auto SKARNV.CFG",
      "--com1=bogus:thing SKARNV.CFG",
      "--com1=/dev/ttyS0,telnet SKARNV.CFG",
      "--com1=tcp::2323,nonsense SKARNV.CFG",
      "SKARNV.CFG 16",
  };
  for (const std::string& arguments : refused) {
    SCOPED_TRACE(arguments);
    DoorRunOptions options{.directory = scratch.Path(),
                           .sysopTerminal = false,
                           .environment = {{"SKARNV_SYSLOG", "off"}}};
    std::istringstream words(arguments);
    for (std::string word; words >> word;) options.arguments.push_back(word);
    DoorRun door;
    ASSERT_TRUE(door.Start(options));
    EXPECT_EQ(door.WaitForExit(), 0);
    // Checked before the comparison below, so that two empty or unrelated outputs cannot pass as
    // equal.
    ASSERT_TRUE(door.StandardError().starts_with("\a\a\xE2\x96\xA0 ERROR: "))
        << door.StandardError();
    const InfoRun info = RunInfo(scratch.Path(), arguments);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, door.StandardError());
  }
  // What the door takes, skarnvik-info takes: a letter parameter is the standard line.
  EXPECT_EQ(RunInfo(scratch.Path(), "--com1=fd:5,telnet,auto SKARNV.CFG abc").status, 0);
}

// Without a module it can use, skarnvik-info stops as the door would, naming every place.
TEST_F(InfoProgramTest, AMissingModuleIsTheDoorsOverlayError) {
  std::filesystem::copy(Examples / "wwiv", scratch.Path(),
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path bin = scratch.Path() / "bin";
  std::filesystem::create_directory(bin);
  // Only the program is copied, so no module lies beside it in bin.
  std::filesystem::copy_file(InfoProgram, bin / "skarnvik-info");
  // The control run: the build's own program with the same useless PATH. Its success, checked at
  // the end, shows that PATH alone does not cause the error.
  const InfoRun info = RunInfo(scratch.Path(), "SKARNV.CFG", {{"PATH", "/nonexistent"}});
  DoorRunOptions options{.program = (bin / "skarnvik-info").string(),
                         .arguments = {"SKARNV.CFG"},
                         .directory = scratch.Path(),
                         .sysopTerminal = false,
                         .environment = {{"PATH", "/nonexistent"}}};
  DoorRun moved;
  ASSERT_TRUE(moved.Start(options));
  EXPECT_EQ(moved.WaitForExit(), 1);
  // The message shows resolved paths, so a temporary directory reached through a symbolic link
  // must be resolved before comparing.
  const std::string dir = std::filesystem::canonical(scratch.Path()).string();
  // This also fixes the search order: the current directory, the program's directory, the PATH
  // entry, then lib/skarnvik next to bin.
  EXPECT_TRUE(moved.StandardError().starts_with(
      "\a\xE2\x96\xA0 Overlay Error!\r\n\xE2\x96\xA0 Cannot Initialize Overlay File.\r\n"
      "\xE2\x96\xA0 SKARNV.OVR was looked for in:\r\n"
      "\xE2\x96\xA0   " +
      dir +
      "/SKARNV.OVR: missing\r\n"
      "\xE2\x96\xA0   " +
      dir +
      "/bin/SKARNV.OVR: missing\r\n"
      "\xE2\x96\xA0   /nonexistent/SKARNV.OVR: missing\r\n"
      "\xE2\x96\xA0   " +
      dir + "/lib/skarnvik/SKARNV.OVR: missing\r\n"))
      << moved.StandardError();
  EXPECT_EQ(info.status, 0) << "beside the build's module it is found";
}

}  // namespace
