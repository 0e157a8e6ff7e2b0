// The six text readers against a table of cases each: one base file per format with a
// distinct value on every line the door reads, and what each change does to the caller.
#include <gtest/gtest.h>

#include <functional>

#include "door/drop_files.h"
#include "door/host_options.h"
#include "door/startup.h"
#include "tests/unit/door/drop_test.h"

namespace {

struct ReaderCase {
  std::string name;
  LineMap lines;
  std::function<void(Caller&)> expect =
      nullptr;  // what differs from the base caller; none when empty
  std::string lineEnd = "\r\n";
  std::size_t keep = 0;  // lines kept from the top; 0 keeps all
};

void RunCases(void (*reader)(), const std::string& fileName, const std::vector<std::string>& base,
              const Caller& baseCaller, const std::vector<ReaderCase>& cases) {
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own scene because a reader may leave a field as it was: an
    // errorCorrected flag left on by one case would spoil a later one that expects false.
    DropScene scene;
    scene.WriteDrop(fileName, DropFile(base, c.lines, c.lineEnd, c.keep));
    // Any message is a failure here, so files that must be refused need a test of their own.
    EXPECT_EQ(scene.Run(reader), "");
    Caller want = baseCaller;
    // Calling an empty std::function throws, so a case without expect skips this and must give
    // exactly the base caller.
    if (c.expect) c.expect(want);
    EXPECT_EQ(CallerFromSession(), want);
  }
}

// The filler, such as "skip 6", is not a number, so a number read from the wrong line does not
// pass for a good value.
std::vector<std::string> Numbered(std::size_t count, std::string_view prefix) {
  std::vector<std::string> lines;
  for (std::size_t i = 1; i <= count; ++i) lines.push_back(std::string(prefix) + std::to_string(i));
  return lines;
}

// The session before a reader has run. It is not all zeros: the node starts at 1, as the DORINFO
// cases in which no file is read show.
const Caller Untouched{};

// ---- DOOR.SYS

std::vector<std::string> DoorSysBase() {
  std::vector<std::string> l = Numbered(52, "skip ");
  l[0] = "COM2:";
  l[1] = "14400";
  l[2] = "8";
  l[3] = "3";
  l[4] = "19200";
  l[9] = "Ada Lovelace";
  l[10] = "London, UK";
  l[11] = "555-123-4567";
  l[12] = "555-765-4321";
  l[14] = "110";
  l[17] = "2700";
  l[18] = "45";
  l[19] = "GR";
  l[35] = "Countess";
  l[37] = "Y";
  return l;
}

const Caller DoorSysCaller{
    "Ada Lovelace", "Countess", "London, UK", "555-123-4567", true, 110, 14400, 45, 2, true, 3};

TEST(ReadDoorSys, Lines) {
  RunCases(
      ReadDoorSys, "DOOR.SYS", DoorSysBase(), DoorSysCaller,
      {
          {"CR LF as written on DOS", {}},
          {"LF alone, as WWIV and Synchronet write it on Linux", {}, {}, "\n"},
          {"CR alone", {}, {}, "\r"},
          {"LF file with some CR LF lines",
           {{1, "COM2:\r"}, {10, "Ada Lovelace\r"}, {36, "Countess\r"}},
           {},
           "\n"},
          {"COM0: is local whatever line 2 holds, even no number",
           {{1, "COM0:"}, {2, "not a speed"}},
           [](Caller& c) {
             c.comPort = 0;
             c.baudRate = 0;
           }},
          {"COM without a fourth character is port 0",
           {{1, "COM"}},
           [](Caller& c) {
             c.comPort = 0;
             c.baudRate = 0;
           }},
          {"a letter as port digit is port 0",
           {{1, "COMX:"}},
           [](Caller& c) {
             c.comPort = 0;
             c.baudRate = 0;
           }},
          {"gr in lower case is no ANSI", {{20, "gr"}}, [](Caller& c) { c.ansiEnabled = false; }},
          {"GR with a trailing blank is no ANSI",
           {{20, "GR "}},
           [](Caller& c) { c.ansiEnabled = false; }},
          {"NG is no ANSI", {{20, "NG"}}, [](Caller& c) { c.ansiEnabled = false; }},
          {"N on line 38 leaves error correction off",
           {{38, "N"}},
           [](Caller& c) { c.errorCorrected = false; }},
          {"numbers: sign, hex, blanks and a tail after a blank",
           {{2, "$3840"}, {4, "  +7 extra"}, {19, "-5"}},
           [](Caller& c) {
             // Hex 3840 is 3*4096 + 8*256 + 4*16 = 14400, the base speed again, so the case shows
             // that the $ form is understood.
             c.baudRate = 14400;
             c.nodeNumber = 7;
             c.minutesLeft = -5;
           }},
          {"16-bit fields take the low 16 bits",
           {{15, "65646"}, {19, "$FFFF"}},
           [](Caller& c) {
             // 65646 - 65536 = 110, the base level, and $FFFF has all 16 bits set, which reads as
             // -1. The speed is wider: cut to 16 bits, the 115200 of the next case could not
             // survive.
             c.securityLevel = 110;
             c.minutesLeft = -1;
           }},
          {"32-bit speed", {{2, "115200"}}, [](Caller& c) { c.baudRate = 115200; }},
          {"a text line is cut at 255 and the rest of it is consumed",
           {{10, std::string(300, 'x')}},
           [](Caller& c) { c.userName = std::string(255, 'x'); }},
      });
}

TEST(ReadDoorSys, ShortFilesReadAsEmptyTextsAndZeros) {
  RunCases(ReadDoorSys, "DOOR.SYS", DoorSysBase(), DoorSysCaller,
           {
               {"twelve lines",
                {},
                [](Caller& c) {
                  c.securityLevel = 0;
                  c.minutesLeft = 0;
                  c.ansiEnabled = false;
                  c.userAlias = "";
                  c.errorCorrected = false;
                },
                "\r\n",
                12},
               {"the 1Ah byte ends the file",
                {{13,
                  "\x1A"
                  "555-765-4321"}},
                [](Caller& c) {
                  c.securityLevel = 0;
                  c.minutesLeft = 0;
                  c.ansiEnabled = false;
                  c.userAlias = "";
                  c.errorCorrected = false;
                }},
               {"1Ah as the first byte: nothing but empty texts and zeros",
                {{1, "\x1A"}},
                [](Caller& c) {
                  // Starts from the untouched session and then sets minutes and node to 0, because
                  // the reader stores the zeros it got for them instead of leaving the start
                  // values.
                  c = Untouched;
                  c.minutesLeft = 0;
                  c.nodeNumber = 0;
                  c.ansiEnabled = false;
                }},
           });
}

// ---- DORINFO1.DEF

const std::vector<std::string> DorinfoBase{"SKARNVIK BBS",
                                           "GRACE",
                                           "HOPPER",
                                           "COM1",
                                           "2400 BAUD,N,8,1",
                                           "0",
                                           "ALAN",
                                           "TURING",
                                           "Wilmslow, UK",
                                           "1",
                                           "50",
                                           "30",
                                           "-1"};
const Caller DorinfoCaller{
    "ALAN TURING", "ALAN TURING", "Wilmslow, UK", "", true, 50, 2400, 30, 1, false, 1};

// The speed ends at the blank before BAUD; "2400BAUD" without it does not convert. The graphics
// line is compared whole, so "2" is ANSI and "2 " is not.
TEST(ReadDorinfo1Def, Lines) {
  RunCases(ReadDorinfo1Def, "DORINFO1.DEF", DorinfoBase, DorinfoCaller,
           {
               {"CR LF", {}},
               {"LF alone", {}, {}, "\n"},
               {"local: COM0 and a speed of 0",
                {{4, "COM0"}, {5, "0 BAUD,N,8,1"}},
                [](Caller& c) {
                  c.comPort = 0;
                  c.baudRate = 0;
                }},
               {"a speed alone on its line", {{5, "38400"}}, [](Caller& c) { c.baudRate = 38400; }},
               {"an empty last name leaves a trailing blank",
                {{8, ""}},
                [](Caller& c) { c.userName = c.userAlias = "ALAN "; }},
               {"graphics 2, as hosts write it for ANSI, is ANSI", {{10, "2"}}},
               {"graphics 0 is no ANSI", {{10, "0"}}, [](Caller& c) { c.ansiEnabled = false; }},
               {"graphics 2 with a blank is no ANSI",
                {{10, "2 "}},
                [](Caller& c) { c.ansiEnabled = false; }},
               {"a blank speed line takes line 6 and shifts the rest",
                {{5, ""}, {6, "9600"}},
                [](Caller& c) {
                  c.baudRate = 9600;
                  c.userName = c.userAlias = "TURING Wilmslow, UK";
                  c.callingFrom = "1";
                  c.ansiEnabled = false;
                  c.securityLevel = 30;
                  c.minutesLeft = -1;
                }},
           });
}

// ---- CALLINFO.BBS

std::vector<std::string> CallinfoBase() {
  std::vector<std::string> l = Numbered(38, "skip ");
  l[0] = "Linus Torvalds";
  l[1] = "3";
  l[2] = "Helsinki";
  l[3] = "80";
  l[4] = "25";
  l[5] = "COLOR";
  l[16] = "358-555-0100";
  l[28] = "COM2";
  l[32] = "MNP/ARQ";
  l[34] = "4";
  return l;
}
const Caller CallinfoCaller{
    "Linus Torvalds", "Linus Torvalds", "Helsinki", "358-555-0100", true, 80, 9600, 25, 2, true, 4};

TEST(ReadCallinfoBbs, SpeedCodes) {
  std::vector<ReaderCase> cases;
  const std::pair<std::string, std::int32_t> codes[] = {{"0", 2400},  {"1", 300},   {"2", 1200},
                                                        {"3", 9600},  {"4", 19200}, {"5", 0},
                                                        {"7", 0},  // unknown: the start value stays
                                                        {"", 2400},  // no code converts as 0
                                                        {"3 ", 2400}, {" 3", 9600}, {"fast", 2400}};
  // The lambdas run inside RunCases, after this loop has ended, so each one must hold its own copy
  // of speed.
  for (const auto& [line, speed] : codes)
    cases.push_back(
        {"code '" + line + "'", {{2, line}}, [speed](Caller& c) { c.baudRate = speed; }});
  RunCases(ReadCallinfoBbs, "CALLINFO.BBS", CallinfoBase(), CallinfoCaller, cases);
}

TEST(ReadCallinfoBbs, Lines) {
  RunCases(ReadCallinfoBbs, "CALLINFO.BBS", CallinfoBase(), CallinfoCaller,
           {
               {"CR LF", {}},
               {"LF alone", {}, {}, "\n"},
               {"Normal Connection is no error correction",
                {{33, "Normal Connection"}},
                [](Caller& c) { c.errorCorrected = false; }},
               {"an empty line 33 counts as error-corrected", {{33, ""}}},
               {"any other case of the words too", {{33, "normal connection"}}},
               {"MONO is no ANSI", {{6, "MONO"}}, [](Caller& c) { c.ansiEnabled = false; }},
               {"a file that ends before line 29 is error-corrected",
                {},
                [](Caller& c) {
                  c.comPort = 0;
                  c.nodeNumber = 0;
                },
                "\r\n",
                28},
           });
}

// ---- SFDOORS.DAT

std::vector<std::string> SfdoorsBase() {
  std::vector<std::string> l = Numbered(26, "skip ");
  l[0] = "17";
  l[1] = "Margaret Hamilton";
  l[2] = "APOLLO";
  l[3] = "Margaret";
  l[4] = "57600";
  l[5] = "1";
  l[6] = "90";
  l[7] = "36000";
  l[9] = "TRUE";
  l[10] = "200";
  l[20] = "TRUE";
  l[23] = "5";
  return l;
}
const Caller SfdoorsCaller{
    "Margaret Hamilton", "Margaret Hamilton", "", "", true, 200, 57600, 90, 1, true, 5};

TEST(ReadSfdoorsDat, Lines) {
  RunCases(
      ReadSfdoorsDat, "SFDOORS.DAT", SfdoorsBase(), SfdoorsCaller,
      {
          {"CR LF", {}},
          {"LF alone", {}, {}, "\n"},
          {"FALSE and true are no ANSI", {{10, "true"}}, [](Caller& c) { c.ansiEnabled = false; }},
          {"FALSE on line 21 leaves error correction off",
           {{21, "FALSE"}},
           [](Caller& c) { c.errorCorrected = false; }},
          {"local: speed and port 0",
           {{5, "0"}, {6, "0"}},
           [](Caller& c) {
             c.baudRate = 0;
             c.comPort = 0;
           }},
      });
}

// ---- CHAIN.TXT

std::vector<std::string> ChainBase() {
  return {"12",
          "Ghost",
          "Dennis Ritchie",
          "",
          "70",
          "M",
          "0",
          "12/01/26",
          "80",
          "25",
          "255",
          "0",
          "0",
          "1",
          "1",
          "    2777.00",
          "/wwiv/gfiles/",
          "/wwiv/data/",
          "",
          "33600",
          "1",
          "WWIV BBS",
          "Sysop"};
}
const Caller ChainCaller{"Dennis Ritchie", "Ghost", "", "", true, 255, 33600, 46, 1, false, 1};

// For 40000 seconds the 16-bit value is 40000 - 65536 = -25536, and -25536 / 60 = -425.6 becomes
// -425. In the same way -125 / 60 = -2.08 becomes -2; rounding down would give -426 and -3.
TEST(ReadChainTxt, Lines) {
  RunCases(
      ReadChainTxt, "CHAIN.TXT", ChainBase(), ChainCaller,
      {
          {"CR LF", {}},
          {"LF alone", {}, {}, "\n"},
          {"3599 seconds are 59 minutes", {{16, "3599"}}, [](Caller& c) { c.minutesLeft = 59; }},
          {"59 seconds are 0 minutes", {{16, "59"}}, [](Caller& c) { c.minutesLeft = 0; }},
          {"the fraction WWIV writes is dropped",
           {{16, "3599.99"}},
           [](Caller& c) { c.minutesLeft = 59; }},
          {"a point with no fraction", {{16, "120."}}, [](Caller& c) { c.minutesLeft = 2; }},
          {"seconds are 16-bit signed, the quotient truncated toward zero",
           {{16, "40000"}},
           [](Caller& c) { c.minutesLeft = -425; }},
          {"negative seconds with a fraction",
           {{16, "-125.50"}},
           [](Caller& c) { c.minutesLeft = -2; }},
          {"KB is the local keyboard: speed 0",
           {{20, "KB"}, {21, "0"}},
           [](Caller& c) {
             // KB is accepted in place of a number, so it gives speed 0 and no reading error.
             c.baudRate = 0;
             c.comPort = 0;
           }},
          {"ANSI 0", {{14, "0"}}, [](Caller& c) { c.ansiEnabled = false; }},
      });
}

// ---- TRIBBS.SYS

const std::vector<std::string> TribbsBase{
    "3",           "Ken Thompson", "UNIX", "100", "N",     "Y",      "75", "908-555-0199",
    "Murray Hill", "02/04/43",     "2",    "1",   "38400", "115200", "Y",  "Y",
    "Bell BBS",    "Dennis",       "ken"};
const Caller TribbsCaller{"Ken Thompson", "ken", "", "", true, 100, 38400, 75, 1, true, 2};

TEST(ReadTribbsSys, Lines) {
  RunCases(ReadTribbsSys, "TRIBBS.SYS", TribbsBase, TribbsCaller,
           {
               {"CR LF", {}},
               {"LF alone", {}, {}, "\n"},
               {"N is no ANSI and no error correction",
                {{6, "N"}, {16, "N"}},
                [](Caller& c) {
                  // Error correction is false here only because it was false before the run: an N
                  // does not clear a flag that is already set.
                  c.ansiEnabled = false;
                  c.errorCorrected = false;
                }},
               {"lower-case y counts as no", {{6, "y"}}, [](Caller& c) { c.ansiEnabled = false; }},
           });
}

// ---- DORINFOn.DEF, when the host numbers the file after its node

TEST(ReadDorinfo1Def, TheOnlyNumberedFileStandsInForAMissingOne) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string read;       // the file whose caller is read; empty: none, the message below
    std::string message;    // empty: read without one
    std::int16_t node = 1;  // the session's node: the n of the file read
  };
  // Another numbered file is read only if DORINFO1.DEF is missing and exactly one such file
  // exists. A digit is the node itself and letters go on from A as 10, so Z is 10 + 25 = 35. When
  // nothing is read the node stays at 1.
  const Case cases[] = {
      {"DORINFO2.DEF alone, as node 2 writes it", {"DORINFO2.DEF"}, "DORINFO2.DEF", "", 2},
      {"a letter for node 10 and above, in lower case", {"dorinfoa.def"}, "dorinfoa.def", "", 10},
      {"Z is node 35", {"DORINFOZ.DEF"}, "DORINFOZ.DEF", "", 35},
      {"DORINFO9.DEF is node 9", {"dorinfo9.def"}, "dorinfo9.def", "", 9},
      {"DORINFO1.DEF wins over another", {"DORINFO1.DEF", "DORINFO3.DEF"}, "DORINFO1.DEF", "", 1},
      {"two others: no guess",
       {"DORINFO2.DEF", "DORINFO3.DEF"},
       "",
       Message("ERROR: ", "DORINFO1.DEF not found!")},
      {"none at all", {}, "", Message("ERROR: ", "DORINFO1.DEF not found!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropScene scene;
    // Only the file that must be read carries CHOSEN, so the user name tells which of several
    // files was used. The comparison is exact, so read has to be spelled as in files.
    for (const std::string& file : c.files)
      scene.WriteDrop(file, DropFile(DorinfoBase, {{7, file == c.read ? "CHOSEN" : "OTHER"}}));
    EXPECT_EQ(scene.Run(ReadDorinfo1Def), c.message);
    if (!c.read.empty()) {
      EXPECT_EQ(SessionInfo.UserName, "CHOSEN TURING");
    }
    EXPECT_EQ(SessionInfo.NodeNumber, c.node);
  }
  {
    SCOPED_TRACE("the messages name the file that was read");
    DropScene scene;
    // The missing blank after 2400 makes the speed fail to convert. The node taken from the file
    // name must be set all the same.
    scene.WriteDrop("DORINFO2.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\n2400BAUD,N,8,1\r\n");
    EXPECT_EQ(scene.Run(ReadDorinfo1Def), Message("ERROR reading from file: ", "DORINFO2.DEF"));
    EXPECT_EQ(SessionInfo.NodeNumber, 2) << "the system log names the node that failed";
  }
}

// ---- DOOR32.SYS

const std::vector<std::string> Door32Base{
    "2", "7", "38400", "Harbour BBS", "12", "Ada Lovelace", "Countess", "110", "45", "1", "3"};
// Port 1 is not in the file: a caller on a line is put on COM1, and a local session gets port 0.
const Caller Door32Caller{"Ada Lovelace", "Countess", "", "", true, 110, 38400, 45, 1, false, 3};

// Speed 0 means a local session only with comm type 0. With a socket it is replaced by 38400, the
// base speed, so that case expects no difference. The handle 1016 given with comm type 1 does not
// change port 1.
TEST(ReadDoor32Sys, Lines) {
  RunCases(ReadDoor32Sys, "door32.sys", Door32Base, Door32Caller,
           {
               {"LF alone, as today's hosts write it", {}, {}, "\n"},
               {"CR LF", {}},
               {"CR alone", {}, {}, "\r"},
               {"emulation 0 is ASCII", {{10, "0"}}, [](Caller& c) { c.ansiEnabled = false; }},
               {"emulations above ANSI are ANSI", {{10, "4"}}},
               {"comm type 0 with a speed: standard input and output", {{1, "0"}, {2, "-1"}}},
               {"comm type 0 with speed 0: a local session",
                {{1, "0"}, {3, "0"}},
                [](Caller& c) {
                  c.comPort = 0;
                  c.baudRate = 0;
                }},
               {"comm type 1: the serial port",
                {{1, "1"}, {2, "1016"}, {3, "9600"}},
                [](Caller& c) { c.baudRate = 9600; }},
               {"a socket with no speed is still a caller on the line", {{3, "0"}}},
               {"a short file: missing lines read as empty and 0",
                {},
                [](Caller& c) {
                  c.userName = c.userAlias = "";
                  c.securityLevel = 0;
                  c.minutesLeft = 0;
                  c.ansiEnabled = false;
                  c.nodeNumber = 0;
                },
                "\n",
                5},
           });
}

TEST(ReadDoor32Sys, TheCallersLineAndTheBbsName) {
  struct Case {
    std::string name;
    LineMap lines;
    std::map<std::string, std::string> environment;
    std::string line;  // the line handed to the serial port; empty: the machine's own
    std::string bbsName;
  };
  const Case cases[] = {
      {"a socket by its number, plain bytes", {}, {}, "fd:7", "Harbour BBS"},
      {"a socket that speaks telnet",
       {},
       {{"SKARNV_SOCKET_TELNET", "on"}},
       "fd:7,telnet",
       "Harbour BBS"},
      {"standard input and output", {{1, "0"}, {2, "-1"}}, {}, "stdio", "Harbour BBS"},
      {"a local session names no line", {{1, "0"}, {3, "0"}}, {}, "", "Harbour BBS"},
      {"the serial port keeps the machine's setting", {{1, "1"}}, {}, "", "Harbour BBS"},
      {"an empty BBS name keeps the configuration's", {{4, ""}}, {}, "fd:7", "Config BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropScene scene;
    // Set after the scene is made and before the reader runs, so that the last case can tell a
    // kept name from an empty one.
    SessionInfo.BbsName = "Config BBS";
    for (const auto& [name, value] : c.environment) scene.machine.host.environment[name] = value;
    scene.WriteDrop("DOOR32.SYS", DropFile(Door32Base, c.lines, "\n"));
    EXPECT_EQ(scene.Run(ReadDoor32Sys), "");
    EXPECT_EQ(DoorConfig.Line, c.line);
    EXPECT_EQ(SessionInfo.BbsName, c.bbsName);
  }
}

// Comm type 2 without a socket (handle -1, or any below 0): the host gives the caller's line
// another way, and the sysop's --com1 or SKARNV_COM1 says which.
TEST(ReadDoor32Sys, NoSocketLeavesTheLineToTheSysopsSetting) {
  const std::string refused =
      "\a\a\xFE ERROR: DOOR32.SYS passes no socket (handle -1): this host gives the caller's "
      "line another way; name it with --com1= (or SKARNV_COM1)!\r\n";
  // The option is looked at before the variable. nullopt means that --com1 was not given, so
  // SKARNV_COM1 decides; an empty string was given, wins and names nothing, so it is refused even
  // when the variable says stdio.
  struct Case {
    std::string name;
    LineMap lines;
    std::optional<std::string> option;  // --com1
    std::map<std::string, std::string> environment;
    std::string stopped;  // empty: read, with COM1 at the speed
    std::int32_t speed = 38400;
  };
  const Case cases[] = {
      {"--com1 names it", {{2, "-1"}}, "connect:127.0.0.1:7000", {}, ""},
      {"SKARNV_COM1 names it", {{2, "-1"}}, std::nullopt, {{"SKARNV_COM1", "stdio"}}, ""},
      {"any handle below 0; no speed is the socket speed", {{2, "-9"}, {3, "0"}}, "stdio", {}, ""},
      {"the file's speed stands", {{2, "-1"}, {3, "115200"}}, "stdio", {}, "", 115200},
      {"nothing names it", {{2, "-1"}}, std::nullopt, {}, refused},
      {"an empty --com1 names nothing, and wins over the variable",
       {{2, "-1"}},
       "",
       {{"SKARNV_COM1", "stdio"}},
       refused},
      {"an empty SKARNV_COM1 names nothing",
       {{2, "-1"}},
       std::nullopt,
       {{"SKARNV_COM1", ""}},
       refused},
      {"the handle is in the message",
       {{2, "-12"}},
       std::nullopt,
       {},
       "\a\a\xFE ERROR: DOOR32.SYS passes no socket (handle -12): this host gives the caller's "
       "line another way; name it with --com1= (or SKARNV_COM1)!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropScene scene;
    // DoorOptions is a global, so it is cleared before each case and once more after the loop,
    // which keeps the last option away from later tests.
    DoorOptions = {};
    DoorOptions.Endpoints[0] = c.option;
    for (const auto& [name, value] : c.environment) scene.machine.host.environment[name] = value;
    scene.WriteDrop("door32.sys", DropFile(Door32Base, c.lines, "\n"));
    EXPECT_EQ(scene.Run(ReadDoor32Sys), c.stopped);
    EXPECT_EQ(DoorConfig.Line, "") << "the sysop's setting stands behind COM1";
    // These checks hold for the refused cases too: port, speed and name are stored although the
    // missing line is reported. A failure in ReadPcboardSys, by contrast, stores nothing.
    EXPECT_EQ(SessionInfo.ComPort, 1);
    EXPECT_EQ(SessionInfo.BaudRate, c.speed);
    EXPECT_EQ(SessionInfo.UserName, "Ada Lovelace");
  }
  DoorOptions = {};
}

TEST(ReadDoor32Sys, ALineTheDoorCannotReachIsAReadingError) {
  // The comm types 3 and -1 are good numbers but not among the 0, 1 and 2 accepted above. They
  // give the same message as the level "high", which does not convert.
  for (const LineMap& lines : {LineMap{{1, "3"}}, LineMap{{1, "-1"}}, LineMap{{8, "high"}}}) {
    DropScene scene;
    scene.WriteDrop("door32.sys", DropFile(Door32Base, lines, "\n"));
    EXPECT_EQ(scene.Run(ReadDoor32Sys), Message("ERROR reading from file: ", "DOOR32.SYS!"))
        << lines.begin()->second;
  }
}

TEST(TextReaders, KeepFieldsTheFormatDoesNotGive) {
  // Flags set only when the file says so, and fields a format lacks, keep what was there.
  DropScene scene;
  // The flag has to start as true: from false, a kept flag and a cleared one would look the same.
  SessionInfo.ErrorCorrected = true;
  SessionInfo.CallingFrom = "kept";
  scene.WriteDrop("TRIBBS.SYS", DropFile(TribbsBase, {{16, "N"}}));
  EXPECT_EQ(scene.Run(ReadTribbsSys), "");
  EXPECT_TRUE(SessionInfo.ErrorCorrected);
  EXPECT_EQ(SessionInfo.CallingFrom, "kept");
}

}  // namespace
