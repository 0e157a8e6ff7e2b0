// The built door with a scripted caller on a socket, the sysop's console on a pty: the
// caller's screen, rebuilt by libvterm, must equal the door's local screen on rows 1-23
// (characters always, colours with ANSI on). A visit to the menu and Q, a hangup in the
// middle of a wait, Ctrl-S holding output until Ctrl-Q, a caller on standard input/output.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_machine.h"

namespace {

// The caller's terminal as tall as the door's window, so that both scroll alike.
constexpr int CallerRows = 23;

class RemoteDoor : public ::testing::Test {
 protected:
  void Start(CallerLine line, bool ansi) {
    ansi_ = ansi;
    dir_.Write("SKARNV.CFG", ConfigText());
    dir_.Write("DOOR.SYS", DoorSysText(ansi, "19200"));
    ASSERT_TRUE(door_.Start({.arguments = {"SKARNV.CFG"},
                             .caller = line,
                             .lineOptions = line == CallerLine::Connect ? ",utf8" : "",
                             .callerRows = CallerRows}));
  }

  TerminalScreen& Local() { return door_.Screen(Side::Sysop); }
  TerminalScreen& Caller() { return door_.Screen(Side::Caller); }
  const std::string& CallerBytes() const { return door_.Bytes(Side::Caller); }

  // Both screens settle to the same rows 1-23, cell by cell.
  void ExpectSameScreens() {
    const auto differences = [&] { return ScreenDifferences(Local(), Caller(), 23, ansi_); };
    (void)door_.WaitUntil([&] { return differences().empty(); }, "showed the same screens");
    EXPECT_EQ(differences(), "") << "local:\n"
                                 << Local().Text(23) << "caller:\n"
                                 << Caller().Text(23);
  }

  void AtTheMenu() {
    ASSERT_TRUE(door_.WaitFor(Side::Sysop, "Time Left"));
    ASSERT_TRUE(door_.WaitFor(Side::Caller, "Q"));
    ExpectSameScreens();
  }

  std::size_t LogLines() const {
    const std::string log = dir_.Read("SKARNV.LOG");
    std::size_t lines = 0;
    for (char c : log) lines += c == '\n';
    return lines;
  }

  TemporaryDirectory dir_;
  DoorRun door_;
  bool ansi_ = true;
};

struct VisitCase {
  const char* name;
  CallerLine line;
  bool ansi;
};

class RemoteVisit : public RemoteDoor, public ::testing::WithParamInterface<VisitCase> {};

TEST_P(RemoteVisit, TheMenuAndQ) {
  Start(GetParam().line, GetParam().ansi);
  AtTheMenu();
  EXPECT_EQ(CallerBytes().find("\x1b[", 0) != std::string::npos, GetParam().ansi)
      << "colour and cursor sequences only with ANSI on";
  door_.Type(Side::Caller, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  ExpectSameScreens();
  EXPECT_NE(Caller().Text(23).find("Returning you to the BBS"), std::string::npos)
      << Caller().Text(23);
  EXPECT_EQ(LogLines(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RemoteVisit,
    ::testing::Values(VisitCase{"ConnectUtf8Ansi", CallerLine::Connect, true},
                      VisitCase{"DescriptorAnsi", CallerLine::Descriptor, true},
                      VisitCase{"DescriptorPlain", CallerLine::Descriptor, false},
                      VisitCase{"StandardIoAnsi", CallerLine::StandardIo, true},
                      VisitCase{"PtyAnsi", CallerLine::Pty, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoteDoor, ACallerOnStandardIoNeverSeesTheLocalScreen) {
  Start(CallerLine::StandardIo, true);
  AtTheMenu();
  door_.Type(Side::Caller, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  // The status area and the renderer's own sequences are the sysop's alone.
  EXPECT_EQ(CallerBytes().find("Time Left"), std::string::npos);
  EXPECT_EQ(CallerBytes().find("\x1b[?25"), std::string::npos);
  EXPECT_EQ(CallerBytes().find("\x1b[?7"), std::string::npos);
}

TEST_F(RemoteDoor, ACallerOnTheDoorsOnlyTerminalGetsItBackAsItWas) {
  Start(CallerLine::SysopTerminal, true);
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "[Q]"));
  door_.Type(Side::Caller, "q");
  EXPECT_EQ(door_.WaitForExit(), 0);
  EXPECT_EQ(CallerBytes().find("Time Left"), std::string::npos) << "headless: no status area";
  EXPECT_EQ(CallerBytes().find("\x1b[?25"), std::string::npos);
  const termios after = door_.TerminalSettings(), &before = door_.TerminalSettingsAtStart();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(RemoteDoor, AHangupInTheMiddleOfAWaitEndsTheDoorAtOnce) {
  Start(CallerLine::Descriptor, true);
  AtTheMenu();
  door_.HangUp(Side::Caller);
  std::chrono::milliseconds took{};
  EXPECT_EQ(door_.WaitForExit(&took), 0);
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_NE(Local().Text().find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos)
      << Local().Text();
  EXPECT_EQ(LogLines(), 1u) << "no Exited line after a forced end";
}

struct SignalCase {
  const char* name;
  int signal;
  bool carrierMessage;
};

class RemoteSignal : public RemoteDoor, public ::testing::WithParamInterface<SignalCase> {};

// SIGHUP is how hosts say the caller hung up; SIGTERM asks the door to end, silently.
TEST_P(RemoteSignal, EndsTheDoorAtOnce) {
  Start(CallerLine::StandardIo, true);
  AtTheMenu();
  door_.Signal(GetParam().signal);
  std::chrono::milliseconds took{};
  EXPECT_EQ(door_.WaitForExit(&took), 0);
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(Local().Text().find("Loss of Carrier") != std::string::npos, GetParam().carrierMessage)
      << Local().Text();
  EXPECT_EQ(LogLines(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, RemoteSignal,
                         ::testing::Values(SignalCase{"Sighup", SIGHUP, true},
                                           SignalCase{"Sigterm", SIGTERM, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoteDoor, CtrlSHoldsOutputUntilCtrlQ) {
  Start(CallerLine::Descriptor, true);
  AtTheMenu();
  const std::size_t before = CallerBytes().size();
  door_.Type(Side::Caller, "a\x13");  // the credits, held at once
  door_.Settle(std::chrono::milliseconds(1500));
  EXPECT_EQ(CallerBytes().size(), before) << "output reached the caller while held";
  door_.Type(Side::Caller, "\x11");
  ASSERT_TRUE(door_.WaitFor(Side::Caller, "Press any key"));
  ExpectSameScreens();
  EXPECT_GT(CallerBytes().size(), before + 200);
  door_.Signal(SIGTERM);
  EXPECT_EQ(door_.WaitForExit(), 0);
}

}  // namespace
