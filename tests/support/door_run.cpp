// Starting a built program on a pseudo-terminal with its caller's line, and reading both
// sides into their screens.
#include "tests/support/door_run.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/vt/cp437.h"

namespace {

// Starts a built program in a child process, plays the sysop and the caller against it, and keeps
// what each side received. Start makes the terminal or pipes and the caller's line, forks, and
// keeps the near ends. From then on Pump is the one place that reads: it appends the raw bytes to
// a buffer per stream and feeds the two screens, after telnet or code page handling for the
// caller. The waiting methods work by calling Pump repeatedly, so output appears on the screens
// only while one of them runs. The exit status is collected once and kept.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Setting -1 makes a second call harmless and also takes the descriptor out of Pump, since poll
// ignores negative ones.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there; false at the end of the stream or on an error.
bool ReadInto(int fd, std::string& into, std::string_view& fresh) {
  static char buffer[16384];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const std::size_t start = into.size();
  into.append(buffer, static_cast<std::size_t>(n));
  // The view points into the growing string, so it holds only until the next append to it.
  fresh = std::string_view(into).substr(start);
  return true;
}

std::string Replaced(std::string text, std::string_view what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a" by "aa" turns "aba" into "aabaa" and stops.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.replace(at, what.size(), with), at += with.size();
  return text;
}

std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return std::string(SKARNVIK_BINARY_DIR) + "/" + program;
}

}  // namespace

// The screens exist from the start, so Screen and Describe can dereference them even when Start
// failed early.
DoorRun::DoorRun()
    : sysop_(std::make_unique<TerminalScreen>()),
      callerScreen_(std::make_unique<TerminalScreen>()) {}

DoorRun::~DoorRun() {
  // With a status present the child has been reaped and its number may belong to another process,
  // so it must not be signalled. Otherwise the blocking wait after the kill leaves no zombie.
  if (child_ > 0 && !status_) {
    ::kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int* fd : {&master_, &slave_, &caller_, &callerIn_, &callerSlave_, &output_, &error_})
    CloseIfOpen(*fd);
}

::testing::AssertionResult DoorRun::Start(const DoorRunOptions& options) {
  const std::string path = ProgramPath(options.program);
  if (!std::filesystem::exists(path)) return ::testing::AssertionFailure() << "no " << path;
  sysop_ = std::make_unique<TerminalScreen>(options.rows, options.columns);
  callerScreen_ = std::make_unique<TerminalScreen>(options.callerRows, options.callerColumns);
  callerTerminal_ = options.callerTerminal;
  telnet_ = {};
  // Decides how FeedCaller treats bytes from 0x80 up: as UTF-8 already, or as CP437 to be
  // translated.
  callerUtf8_ = options.callerUtf8 || options.lineOptions.find("utf8") != std::string::npos;
  std::vector<std::string> arguments = options.arguments;

  const bool terminal = options.sysopTerminal || options.caller == CallerLine::SysopTerminal;
  if (terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    const termios* settings = options.terminalSettings ? &*options.terminalSettings : nullptr;
    if (openpty(&master_, &slave_, nullptr, settings, &size) != 0)
      return ::testing::AssertionFailure() << "no pseudo-terminal";
    // openpty sets no close-on-exec flag. A copy of the master inherited by the program would keep
    // the terminal alive after HangUp closes ours.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Taken before the fork, so these are the settings the program finds.
    tcgetattr(slave_, &before_);
  }
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (!terminal) {
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
      return ::testing::AssertionFailure() << "no pipes";
  }

  int doorEnd = -1, doorOut = -1, listener = -1;
  std::string setting;
  switch (options.caller) {
    case CallerLine::None:
      break;
    case CallerLine::Connect: {
      listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // The port stays 0, so the system picks a free one and getsockname reads it back. Listening
      // before the fork means the door's connection cannot come too early.
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 1) != 0 ||
          getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return ::testing::AssertionFailure() << "no listener";
      const std::string port = std::to_string(ntohs(address.sin_port));
      setting = "connect:127.0.0.1:" + port;
      for (std::string& argument : arguments) argument = Replaced(argument, "{PORT}", port);
      break;
    }
    case CallerLine::Descriptor:
    case CallerLine::StandardIo: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return ::testing::AssertionFailure() << "no socket pair";
      caller_ = ends[0];
      doorEnd = ends[1];
      setting = options.caller == CallerLine::Descriptor
                    ? "fd:" + std::to_string(options.descriptor)
                    : "stdio";
      break;
    }
    case CallerLine::PipePair: {
      // Each pipe runs one way: the caller types into in[1] and the door reads in[0]; the door
      // writes out[1] and the caller reads out[0].
      int in[2], out[2];
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "no pipes";
      caller_ = in[1];
      doorEnd = in[0];
      callerIn_ = out[0];
      doorOut = out[1];
      setting = "stdio";
      break;
    }
    case CallerLine::Pty: {
      // The door gets this terminal by its path and opens it itself. Our own hold on the slave
      // side keeps the master readable while the door has it closed.
      if (openpty(&caller_, &callerSlave_, nullptr, nullptr, nullptr) != 0)
        return ::testing::AssertionFailure() << "no pseudo-terminal for the caller";
      fcntl(caller_, F_SETFD, FD_CLOEXEC);
      fcntl(callerSlave_, F_SETFD, FD_CLOEXEC);
      setting = ptsname(caller_);
      break;
    }
    case CallerLine::SysopTerminal:
      setting = "stdio";
      break;
  }
  if (options.caller != CallerLine::None) setting += options.lineOptions;

  arguments.insert(arguments.begin(), std::filesystem::path(path).filename().string());
  // The pointers refer into the strings of arguments, which must not change from here to execv.
  // The closing null is what execv requires.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string settingName = "SKARNV_COM" + std::to_string(options.comPort);

  child_ = fork();
  if (child_ < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child_ == 0) {
    if (terminal) {
      // login_tty starts a new session with the slave as its controlling terminal and as standard
      // input, output and error.
      if (login_tty(slave_) != 0) _exit(126);  // the sysop's terminal, /dev/tty
    } else {
      setsid();  // no controlling terminal: /dev/tty cannot be opened
      const int none = ::open("/dev/null", O_RDONLY);
      dup2(none, STDIN_FILENO);
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
    }
    if (options.caller == CallerLine::Descriptor) {
      // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
      // clears the flag by hand. On a different number the copy is made without the flag.
      if (doorEnd == options.descriptor)
        fcntl(doorEnd, F_SETFD, 0);  // open across exec
      else
        dup2(doorEnd, options.descriptor);
    }
    // This must follow the set-up above, because it replaces the standard input and output made
    // there. Standard error stays on the terminal or its pipe.
    if (options.caller == CallerLine::StandardIo || options.caller == CallerLine::PipePair) {
      dup2(doorEnd, STDIN_FILENO);
      dup2(doorOut >= 0 ? doorOut : doorEnd, STDOUT_FILENO);
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) _exit(125);
    // Removes the settings for the four ports, so that none inherited from the test's own
    // environment reaches the door.
    if (!options.lineInEnvironment)
      for (int port = 1; port <= 4; ++port) unsetenv(("SKARNV_COM" + std::to_string(port)).c_str());
    else if (options.caller != CallerLine::None)
      setenv(settingName.c_str(), setting.c_str(), 1);
    // Removals come first and additions last: a name in both lists ends up set, and
    // options.environment can override the line's setting.
    for (const std::string& name : options.unsetEnvironment) unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    execv(path.c_str(), argv.data());
    // Reached only when execv failed. The codes 125, 126 and 127 tell a failed chdir, terminal and
    // exec apart.
    _exit(127);
  }
  // The parent must drop its copies of the door's ends, or it would never see the end of the
  // stream when the door closes them.
  CloseIfOpen(doorEnd);
  CloseIfOpen(doorOut);
  // Lines with a single descriptor are read and written through the same one. A connecting caller
  // has none yet and gets it after the accept below.
  if (callerIn_ < 0) callerIn_ = caller_;
  if (!terminal) {
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    output_ = outPipe[0];
    error_ = errPipe[0];
  }
  if (options.caller == CallerLine::Connect) {
    // Waits for a limited time, so a door that never connects gives a failed assertion instead of
    // a hanging test.
    pollfd waiting{listener, POLLIN, 0};
    const bool came = ::poll(&waiting, 1, static_cast<int>(patience.count())) > 0;
    if (came) caller_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (caller_ < 0) return ::testing::AssertionFailure() << "the door never connected";
    // What the client itself shows before the door's first byte.
    if (callerTerminal_ == CallerTerminal::LinuxTelnet)
      callerScreen_->Feed(
          "Trying 127.0.0.1...\r\nConnected to 127.0.0.1.\r\nEscape character is '^]'.\r\n");
  }
  if (options.caller == CallerLine::SysopTerminal) {
    // The master changes hands, so Pump reads it once, as the caller's input, and the sysop's
    // screen stays empty.
    caller_ = master_;  // what the door sends to its terminal is all the caller's
    master_ = -1;
  }
  if (options.caller == CallerLine::Connect || options.caller == CallerLine::SysopTerminal)
    callerIn_ = caller_;
  return ::testing::AssertionSuccess();
}

// Puts the variables that preload libfaketime in front of the given settings. The result is empty
// when no library lies one directory below /usr/lib, even if settings were passed.
std::vector<std::pair<std::string, std::string>> FakeTimeEnvironment(
    std::vector<std::pair<std::string, std::string>> settings) {
  std::string library;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
    const std::filesystem::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(candidate, error)) library = candidate.string();
  }
  if (library.empty()) return {};
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The sanitizers' runtime would refuse to start behind a preloaded library.
  const std::string asanOptions =
      (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
      "verify_asan_link_order=0";
  settings.insert(settings.begin(), {{"LD_PRELOAD", library},
                                     {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                                     {"ASAN_OPTIONS", asanOptions}});
  return settings;
}

TerminalScreen& DoorRun::Screen(Side side) {
  return side == Side::Sysop ? *sysop_ : *callerScreen_;
}

const std::string& DoorRun::Bytes(Side side) const {
  return side == Side::Sysop ? sysopBytes_ : callerBytes_;
}

// Strips the telnet commands from the bytes and answers the offers. The position is kept in
// telnet_ between calls, since a read may end inside a command: 0 is data, 1 follows IAC, 2 awaits
// the option, 3 is inside a subnegotiation and 4 follows an IAC there.
std::string DoorRun::TelnetData(std::string_view bytes) {
  constexpr std::uint8_t Iac = 255, Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250,
                         Se = 240;
  std::string data, answer;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (telnet_.part) {
      case 0:
        if (byte == Iac)
          telnet_.part = 1;
        else
          data.push_back(c);
        break;
      case 1:
        // A doubled IAC stands for one data byte 255.
        if (byte == Iac) {
          data.push_back(c);
          telnet_.part = 0;
        } else if (byte >= Will && byte <= Dont) {
          telnet_.command = byte;
          telnet_.part = 2;
        } else {
          telnet_.part = byte == Sb ? 3 : 0;
        }
        break;
      case 2: {
        // Agree to echo, suppress-go-ahead and binary, as a client in character mode does.
        const bool known = byte == 0 || byte == 1 || byte == 3;
        // The bytes 255 251 1 (WILL echo) are answered with 255 253 1 (DO echo), while DO echo
        // gets WONT. WONT and DONT get no reply, so the two sides cannot answer each other
        // forever.
        const std::uint8_t reply = telnet_.command == Will ? (known ? Do : Dont)
                                   : telnet_.command == Do ? (known && byte != 1 ? Will : Wont)
                                                           : 0;
        if (reply != 0) answer += std::string{static_cast<char>(Iac), static_cast<char>(reply), c};
        telnet_.part = 0;
        break;
      }
      case 3:
        if (byte == Iac) telnet_.part = 4;
        break;
      case 4:
        telnet_.part = byte == Se ? 0 : 3;
        break;
    }
  }
  if (!answer.empty()) Type(Side::Caller, answer);
  return data;
}

void DoorRun::FeedCaller(std::string_view bytes) {
  if (callerTerminal_ == CallerTerminal::LinuxTelnet) {
    callerScreen_->Feed(TelnetData(bytes));
    // Answers that the screen itself produces go back down the line as if the caller's terminal
    // had typed them.
    if (const std::string replies = callerScreen_->TakeReplies(); !replies.empty())
      Type(Side::Caller, replies);
    return;
  }
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A form feed clears the screen and homes the cursor here. Without UTF-8, byte 0x84 becomes
    // the two bytes of "ä".
    if (byte == 0x0C)
      text += "\x1b[H\x1b[2J";
    else if (byte >= 0x80 && !callerUtf8_)
      AppendUtf8(text, Cp437Glyph(byte));
    else
      text.push_back(c);
  }
  callerScreen_->Feed(text);
}

// Waits once for any stream and reads each ready one once. True means that bytes came; a timeout,
// a poll error and a stream that merely ended give false. With readCaller_ off, the caller's bytes
// stay unread in the line.
bool DoorRun::Pump(std::chrono::milliseconds wait) {
  pollfd fds[4] = {{master_, POLLIN, 0},
                   {readCaller_ ? callerIn_ : -1, POLLIN, 0},
                   {output_, POLLIN, 0},
                   {error_, POLLIN, 0}};
  if (::poll(fds, 4, static_cast<int>(wait.count())) <= 0) return false;
  bool got = false;
  std::string_view fresh;
  // Any event counts, not just POLLIN: a hangup is noticed by the read that then fails.
  if (fds[0].revents != 0) {
    if (ReadInto(master_, sysopBytes_, fresh)) {
      sysop_->Feed(fresh);
      got = true;
    } else {
      CloseIfOpen(master_);  // the terminal is gone once no one holds its other side
    }
  }
  if (fds[1].revents != 0) {
    if (ReadInto(callerIn_, callerBytes_, fresh)) {
      FeedCaller(fresh);
      // While we hold the slave of a caller's pseudo-terminal, a failed read does not count as the
      // door closing the line.
      got = true;
    } else if (callerSlave_ < 0) {
      CloseCaller();  // the door closed the line
    }
  }
  if (fds[2].revents != 0) {
    if (ReadInto(output_, standardOutput_, fresh))
      got = true;
    else
      CloseIfOpen(output_);
  }
  if (fds[3].revents != 0) {
    if (ReadInto(error_, standardError_, fresh))
      got = true;
    else
      CloseIfOpen(error_);
  }
  return got;
}

void DoorRun::Settle(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  // Pump may return early with data, so the loop goes on with the time that is left.
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now())
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
}

::testing::AssertionResult DoorRun::WaitFor(Side side, std::string_view text, bool anyCase) {
  const std::string wanted = anyCase ? Lower(std::string(text)) : std::string(text);
  TerminalScreen& screen = Screen(side);
  return WaitUntil(
      [&] {
        // The text is taken afresh at each check, because reading in between changes the screen.
        const std::string shown = anyCase ? Lower(screen.Text()) : screen.Text();
        return shown.find(wanted) != std::string::npos;
      },
      "showed \"" + std::string(text) + "\" on the " +
          (side == Side::Sysop ? "sysop's" : "caller's") + " screen");
}

void DoorRun::Type(Side side, std::string_view bytes) {
  const int fd = side == Side::Sysop ? master_ : caller_;
  ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // a gone caller is no crash
  // send works on sockets alone; pipes and terminals report ENOTSOCK and get a plain write. A
  // short write fails the check below.
  if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
  EXPECT_EQ(n, static_cast<ssize_t>(bytes.size())) << "typing on the closed side";
}

void DoorRun::HangUp(Side side) {
  if (side == Side::Sysop) {
    CloseIfOpen(master_);
  } else {
    CloseCaller();
    // The slave side kept by Start has to go as well, so that the test holds neither side of that
    // terminal.
    CloseIfOpen(callerSlave_);
  }
}

void DoorRun::CloseCaller() {
  // When both names hold one descriptor, one is cleared first so that it is not closed twice.
  if (callerIn_ == caller_) callerIn_ = -1;
  CloseIfOpen(caller_);
  CloseIfOpen(callerIn_);
}

void DoorRun::Signal(int signal) { EXPECT_EQ(::kill(child_, signal), 0); }

void DoorRun::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Changing the size makes the kernel send SIGWINCH to the terminal's foreground processes.
  EXPECT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
}

bool DoorRun::Ended() {
  if (status_) return true;
  int status = 0;
  // A successful waitpid releases the child, so its status can be fetched once and is kept for
  // later calls. WNOHANG returns at once while it still runs.
  if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) status_ = status;
  return status_.has_value();
}

bool DoorRun::EndsWithin(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // Reading while waiting keeps the program from blocking on a full pipe or terminal and so
    // never ending.
    Pump(std::chrono::milliseconds(10));
  }
  return true;
}

int DoorRun::ExitCode() const {
  // The value -1 covers a program not yet known to have ended as well as one killed by a signal.
  return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

int DoorRun::WaitForExit(std::chrono::milliseconds* took) {
  const auto start = std::chrono::steady_clock::now();
  if (!EndsWithin(patience)) {
    ADD_FAILURE() << "the program did not end\n" << Describe();
    return -1;
  }
  if (took)
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
  // Output may still lie in the streams after the exit. This reads on until a call brings nothing
  // within 20 ms, and took has been measured before, so it leaves this time out.
  while (Pump(std::chrono::milliseconds(20))) {
  }
  if (!WIFEXITED(*status_)) {
    ADD_FAILURE() << "ended by signal " << WTERMSIG(*status_) << "\n" << Describe();
    return -1;
  }
  return WEXITSTATUS(*status_);
}

termios DoorRun::TerminalSettings() const {
  termios now{};
  // Asks through our own slave descriptor, so the settings can be read even after the program has
  // ended.
  tcgetattr(slave_, &now);
  return now;
}

std::string DoorRun::Describe() const {
  std::string text =
      "sysop's screen:\n" + sysop_->Text() + "caller's screen:\n" + callerScreen_->Text();
  if (!standardError_.empty()) text += "standard error:\n" + standardError_;
  return text;
}
