// Launching the built door as the hosts do, reading the caller's side, and the hangup.
#include "tests/support/host_launch.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/ttydefaults.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Starts the door under test in the surroundings a BBS host gives it and drives the caller's side
// through a DoorRun. HostDoor binds its log socket on construction, Start maps the kind of line to
// DoorRun's options, and waiting, typing and exit codes are forwarded. HangUp closes the line and
// steps up through the signals, while CloseLine sends none. LogLines collects what has reached the
// log socket. The terminal settings built here are used for the cooked pseudo-terminal only.
termios HostTerminalSettings() {
  termios settings{};
  settings.c_iflag = TTYDEF_IFLAG;  // ICRNL, IXON, BRKINT among them
  settings.c_oflag = TTYDEF_OFLAG;  // OPOST with ONLCR
  settings.c_lflag = TTYDEF_LFLAG;  // ECHO, ICANON, ISIG, IEXTEN
  settings.c_cflag = CREAD | CS8 | HUPCL;
  // The position of each value is its c_cc index on Linux: VINTR is 0, VEOF 4, VMIN 6, VSTART 8.
  // The two zeros hold the places of VTIME and VSWTC.
  const cc_t characters[] = {CINTR,  CQUIT, CERASE, CKILL, CEOF,     0,        CMIN,    0,
                             CSTART, CSTOP, CSUSP,  CEOL,  CREPRINT, CDISCARD, CWERASE, CLNEXT};
  std::memcpy(settings.c_cc, characters, std::min(sizeof characters, sizeof settings.c_cc));
  // Must follow the assignment to c_cflag, because Linux keeps the speed bits in that field and a
  // later assignment would wipe them.
  cfsetspeed(&settings, B38400);
  return settings;
}

// The socket is bound before Start can run, so the door's first message already has a receiver. A
// constructor can't return a result, so a failed bind is recorded as a test failure.
HostDoor::HostDoor(std::filesystem::path directory) : directory_(std::move(directory)) {
  // The system log is a datagram socket of the test's, as syslog's /dev/log would be.
  log_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (directory_ / "log.sock").string();
  // One byte is held back, and the address was zeroed, so the path stays null-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(log_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    ADD_FAILURE() << "no log socket at " << path;
}

HostDoor::~HostDoor() {
  if (log_ >= 0) ::close(log_);
}

::testing::AssertionResult HostDoor::Start(HostLine line, std::vector<std::string> arguments) {
  // Holds what all kinds of line share; the switch below adds only what differs. Designated
  // initialisers must keep the order in which DoorRunOptions declares its fields.
  DoorRunOptions options{
      .arguments = std::move(arguments),
      .directory = directory_,
      .descriptor = InheritedFd,
      .lineInEnvironment = false,
      .sysopTerminal = false,  // a host's door has no terminal of its own, unless it is the line
      .environment = {{"SKARNV_SYSLOG", (directory_ / "log.sock").string()},
                      // A sysop console socket, wherever the door makes it, is made under the
                      // test's directory.
                      {"SKARNV_SYSOP_DIR", (directory_ / "console").string()},
                      {"XDG_RUNTIME_DIR", directory_.string()},
                      {"TMPDIR", directory_.string()}},
      .unsetEnvironment = {"SKARNV_DROPDIR"},
  };
  switch (line) {
    case HostLine::CookedPty:
      options.caller = CallerLine::SysopTerminal;
      options.terminalSettings = HostTerminalSettings();
      break;
    case HostLine::PipePair:
      options.caller = CallerLine::PipePair;
      break;
    case HostLine::InheritedSocket:
      options.caller = CallerLine::Descriptor;
      break;
    case HostLine::ConnectBack:
      options.caller = CallerLine::Connect;
      break;
    case HostLine::NullInput:
      options.caller = CallerLine::None;  // without a terminal, standard input is /dev/null
      break;
  }
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  // Taken over at Start, so a test sets patience and environment before it. CloseLine reads
  // patience again itself.
  door_.patience = patience;
  return door_.Start(options);
}

::testing::AssertionResult HostDoor::WaitFor(std::string_view text) {
  return door_.WaitFor(Side::Caller, text);
}

void HostDoor::Type(std::string_view bytes) { door_.Type(Side::Caller, bytes); }

std::chrono::milliseconds HostDoor::HangUp() {
  // A steady clock, so a change of the system time can't distort the measured wait.
  const auto start = std::chrono::steady_clock::now();
  door_.HangUp(Side::Caller);
  door_.Signal(SIGHUP);
  // Each signal gets up to 5 s before the next, so the waits add up to 15 s at most. A door that
  // ends 2 s after SIGHUP returns about 2000 ms and never gets SIGTERM.
  if (!door_.EndsWithin(std::chrono::seconds(5))) {
    door_.Signal(SIGTERM);
    if (!door_.EndsWithin(std::chrono::seconds(5))) {
      // SIGKILL can't be caught or ignored; the wait after it is for the end to be noticed.
      door_.Signal(SIGKILL);
      (void)door_.EndsWithin(std::chrono::seconds(5));
    }
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// The result of the wait is dropped: a door that outlasts it shows only as a time of about
// patience, 20000 ms by default.
std::chrono::milliseconds HostDoor::CloseLine() {
  const auto start = std::chrono::steady_clock::now();
  door_.HangUp(Side::Caller);
  (void)door_.EndsWithin(patience);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

int HostDoor::WaitForExit() { return door_.WaitForExit(); }

int HostDoor::ExitCode() const { return door_.ExitCode(); }

std::string HostDoor::Ending() const {
  const int code = door_.ExitCode();
  // A negative code doesn't tell the two cases apart, so the message names both.
  if (code < 0) return "ended by a signal, or still running";
  return "exit code " + std::to_string(code) + ", standard error: " + door_.StandardError();
}

std::vector<std::string> HostDoor::LogLines() {
  std::vector<std::string> lines;
  char buffer[2048];
  // MSG_DONTWAIT ends the loop once the queue is empty instead of blocking. Datagrams are
  // consumed, so a second call returns only what came since.
  for (ssize_t n; (n = ::recv(log_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    std::string datagram(buffer, static_cast<std::size_t>(n));
    // Cuts the syslog prefix through the first "]: ", three characters long: "<14>door[123]:
    // ready" becomes "ready". A datagram without it is kept whole.
    const std::size_t text = datagram.find("]: ");
    lines.push_back(text == std::string::npos ? datagram : datagram.substr(text + 3));
  }
  return lines;
}

termios HostDoor::CallerTerminal() const { return door_.TerminalSettings(); }
