// Runs a built program for real: the sysop's terminal is a pseudo-terminal, the caller a
// script on a socket (or on standard I/O, a pty, an inherited descriptor, or the program's
// only terminal), and libvterm rebuilds both screens from what the program sends.
//
//   TemporaryDirectory directory;                 // the program runs in the current directory
//   directory.Write("SKARNV.CFG", ...);
//   DoorRun door;
//   ASSERT_TRUE(door.Start({.arguments = {"SKARNV.CFG"}, .caller = CallerLine::Descriptor}));
//   ASSERT_TRUE(door.WaitFor(Side::Caller, "Your choice"));
//   door.Type(Side::Caller, "q");
//   EXPECT_EQ(door.WaitForExit(), 0);
//   EXPECT_EQ(door.Screen(Side::Sysop).Row(1), "...");
//
// The caller's line reaches the door as the setting SKARNV_COM<n>, or on the command line as
// hosts give it (lineInEnvironment false). The caller's screen is a terminal of its own, a PC
// terminal program or a telnet client in a Linux terminal (CallerTerminal). Several runs may
// be at work at once (a door and skarnvik-sysop beside it). Everything runs in the test's
// thread; nothing is read unless a wait or Pump reads it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/terminal_screen.h"

enum class Side { Sysop, Caller };

// What a program is started with to run on libfaketime (Debian's faketime) with these
// settings of it, its monotonic clock left real; empty when faketime is not installed.
std::vector<std::pair<std::string, std::string>> FakeTimeEnvironment(
    std::vector<std::pair<std::string, std::string>> settings);

enum class CallerLine {
  None,           // no caller: a local visit
  Connect,        // the door connects to the test's TCP listener (connect:127.0.0.1:PORT)
  Descriptor,     // a socket inherited as a descriptor (fd:3, or the number asked for)
  StandardIo,     // a socket as the door's standard input and output (stdio)
  PipePair,       // two pipes as the door's standard input and output (stdio)
  Pty,            // a pseudo-terminal the door opens as a serial device (/dev/pts/N)
  SysopTerminal,  // the door's own terminal is the caller's, and there is no other (stdio)
};

// What the caller calls in with.
enum class CallerTerminal {
  Pc,  // a PC terminal program: a form feed clears, code page 437 shows as its glyphs
  // A telnet client in a Linux terminal: it speaks telnet (agrees to the door's offers, takes
  // commands out), its screen is a UTF-8 VT terminal that takes the bytes as they come (a
  // form feed is a line feed, ESC [2J leaves the cursor where it is), and what it answers to
  // a query (a cursor position report) goes back to the door.
  LinuxTelnet,
};

struct DoorRunOptions {
  std::string program = "skarnvik";  // a program in the build directory, or a path
  std::vector<std::string> arguments{};
  std::filesystem::path directory{};  // where it runs; the test's current directory if empty
  CallerLine caller = CallerLine::None;
  std::string lineOptions{};  // appended to the setting, for instance ",utf8"
  CallerTerminal callerTerminal = CallerTerminal::Pc;
  int comPort = 1;
  int descriptor = 3;  // the number a Descriptor line has in the door
  // False when the line is named on the command line, as hosts do: no SKARNV_COM<n> is set
  // and those of the test's environment are taken away. "{PORT}" in an argument becomes the
  // port a Connect line listens on.
  bool lineInEnvironment = true;
  bool callerUtf8 = false;  // the line sends UTF-8 (also when lineOptions name utf8)
  // Without a terminal the program has no controlling terminal, standard input is /dev/null
  // and standard output and error are captured (unless the caller uses them).
  bool sysopTerminal = true;
  int rows = 25, columns = 80;                // the sysop's terminal
  std::optional<termios> terminalSettings{};  // the terminal's settings before the start
  int callerRows = 25, callerColumns = 80;    // the caller's
  std::vector<std::pair<std::string, std::string>> environment{};
  std::vector<std::string> unsetEnvironment{};
};

class DoorRun {
 public:
  DoorRun();
  ~DoorRun();  // a program still running is killed
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  ::testing::AssertionResult Start(const DoorRunOptions& options);

  TerminalScreen& Screen(Side side);
  const std::string& Bytes(Side side) const;  // everything received from that side so far
  const std::string& StandardOutput() const { return standardOutput_; }
  const std::string& StandardError() const { return standardError_; }

  // Reads whatever arrives within the wait; false when nothing did.
  bool Pump(std::chrono::milliseconds wait);
  // Reads for the whole time.
  void Settle(std::chrono::milliseconds time);
  // Waits until the side's screen shows the text somewhere (in any letter case if asked).
  ::testing::AssertionResult WaitFor(Side side, std::string_view text, bool anyCase = false);
  // Waits until done() holds, reading meanwhile; what names the condition in a failure.
  template <typename Condition>
  ::testing::AssertionResult WaitUntil(Condition done, std::string_view what);

  void Type(Side side, std::string_view bytes);
  void HangUp(Side side);  // closes the test's end of that side
  // The caller reads nothing from here on: what the door sends stays in the line until it
  // is full.
  void StopReadingCaller() { readCaller_ = false; }
  void Signal(int signal);
  void Resize(int rows, int columns);  // the sysop's terminal; the kernel sends SIGWINCH

  // The exit code once the program ended, reading its output meanwhile; -1 (and a failure)
  // when it ended by a signal or did not end in time. took is the time the wait lasted.
  int WaitForExit(std::chrono::milliseconds* took = nullptr);
  // Reads until the program ended or the time is up; true when it ended.
  bool EndsWithin(std::chrono::milliseconds time);
  bool Ended();          // without waiting
  int ExitCode() const;  // -1 while it runs or when a signal ended it
  pid_t Pid() const { return child_; }

  // The settings of the program's own terminal now and as they were before it started.
  termios TerminalSettings() const;
  const termios& TerminalSettingsAtStart() const { return before_; }

  std::chrono::milliseconds patience = std::chrono::seconds(20);  // generous for a loaded CI

 private:
  void FeedCaller(std::string_view bytes);
  // The telnet client's side: data bytes for the screen; answers to offers sent back.
  std::string TelnetData(std::string_view bytes);
  void CloseCaller();
  std::string Describe() const;
  std::optional<int> status_;
  pid_t child_ = -1;
  int master_ = -1, slave_ = -1;  // the sysop's terminal
  int caller_ = -1;               // the test's end of the caller's line, for both ways
  int callerIn_ = -1;             // what the door sends, when the line is a pipe pair
  int callerSlave_ = -1;          // the door's end, when it is a pty
  int output_ = -1, error_ = -1;  // standard output and error without a terminal
  bool callerUtf8_ = false;
  CallerTerminal callerTerminal_ = CallerTerminal::Pc;
  struct TelnetState {
    int part = 0;              // 0 data, 1 after IAC, 2 option of a command, 3 in SB, 4 IAC in SB
    std::uint8_t command = 0;  // WILL, WONT, DO or DONT
  } telnet_;
  bool readCaller_ = true;
  termios before_{};
  std::string sysopBytes_, callerBytes_, standardOutput_, standardError_;
  std::unique_ptr<TerminalScreen> sysop_, callerScreen_;
};

template <typename Condition>
::testing::AssertionResult DoorRun::WaitUntil(Condition done, std::string_view what) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "never " << what << "\n" << Describe();
    Pump(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionSuccess();
}
