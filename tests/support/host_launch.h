// The door started as Linux BBS hosts start a native door, each with its own kind of line:
// the caller on a cooked pseudo-terminal as standard I/O, on a pipe pair, on a socket passed
// down by number, or on a port of 127.0.0.1 the door connects back to. The host's options
// are on the command line (no environment for the line), the system log is a socket of the
// test's, and the hangup is the host's: close the line and SIGHUP, SIGTERM 5 s later, then
// SIGKILL. Runs on DoorRun; holds it and the log socket.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/door_run.h"

enum class HostLine {
  CookedPty,        // forkpty with the hosts' terminal settings: echo, ICANON, ISIG, ICRNL
  PipePair,         // standard input and output are two pipes; standard error the host's log
  InheritedSocket,  // one end of a socket pair left open across exec as descriptor 5
  ConnectBack,      // the host listens on 127.0.0.1 and the door connects to it
  NullInput,        // standard input is /dev/null from the start; standard output a pipe
};

// The terminal settings a host gives the pseudo-terminal of a native door.
termios HostTerminalSettings();

class HostDoor {
 public:
  static constexpr int InheritedFd = 5;

  // The door runs in directory; in the arguments "{PORT}" becomes the listener's port.
  explicit HostDoor(std::filesystem::path directory);
  ~HostDoor();  // a door still running is killed
  HostDoor(const HostDoor&) = delete;
  HostDoor& operator=(const HostDoor&) = delete;

  ::testing::AssertionResult Start(HostLine line, std::vector<std::string> arguments);
  ::testing::AssertionResult WaitFor(std::string_view text);  // on the caller's screen
  void Type(std::string_view bytes);
  // The host's hangup. Returns the time from closing the line until the door had ended;
  // the exit status is kept.
  std::chrono::milliseconds HangUp();
  // The line closed and nothing more, no signal: the time until the door had ended (at most
  // its patience); the exit status is kept.
  std::chrono::milliseconds CloseLine();
  // Waits for an end the door makes itself (the caller quit).
  int WaitForExit();
  // The exit code, or -1 when the door was ended by a signal.
  int ExitCode() const;
  std::string Ending() const;           // how it ended, for a failure's message
  std::vector<std::string> LogLines();  // what the door sent to the system log
  const std::string& StandardError() const { return door_.StandardError(); }
  termios CallerTerminal() const;  // the pty's settings now (CookedPty)
  TerminalScreen& Screen() { return door_.Screen(Side::Caller); }
  const std::string& CallerBytes() const { return door_.Bytes(Side::Caller); }

  std::chrono::milliseconds patience = std::chrono::seconds(20);
  std::vector<std::pair<std::string, std::string>> environment;  // set for the door as well

 private:
  std::filesystem::path directory_;
  int log_ = -1;
  DoorRun door_;
};
