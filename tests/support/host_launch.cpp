// Launching the built door as the hosts do, reading the caller's side, and the hangup.
#include "tests/support/host_launch.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/ttydefaults.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string Replaced(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.replace(at, what.size(), with), at += with.size();
  return text;
}

}  // namespace

termios HostTerminalSettings() {
  termios settings{};
  settings.c_iflag = TTYDEF_IFLAG;  // ICRNL, IXON, BRKINT among them
  settings.c_oflag = TTYDEF_OFLAG;  // OPOST with ONLCR
  settings.c_lflag = TTYDEF_LFLAG;  // ECHO, ICANON, ISIG, IEXTEN
  settings.c_cflag = CREAD | CS8 | HUPCL;
  const cc_t characters[] = {CINTR,  CQUIT, CERASE, CKILL, CEOF,     0,        CMIN,    0,
                             CSTART, CSTOP, CSUSP,  CEOL,  CREPRINT, CDISCARD, CWERASE, CLNEXT};
  std::memcpy(settings.c_cc, characters, std::min(sizeof characters, sizeof settings.c_cc));
  cfsetspeed(&settings, B38400);
  return settings;
}

HostDoor::HostDoor(std::filesystem::path directory) : directory_(std::move(directory)) {
  // The system log is a datagram socket of the test's, as syslog's /dev/log would be.
  log_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (directory_ / "log.sock").string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(log_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    ADD_FAILURE() << "no log socket at " << path;
}

HostDoor::~HostDoor() {
  if (child_ > 0 && !ended_) {
    ::kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int* fd : {&read_, &write_, &slave_, &errorRead_, &log_}) CloseIfOpen(*fd);
}

::testing::AssertionResult HostDoor::Start(HostLine line, std::vector<std::string> arguments) {
  const std::string program = std::string(SKARNVIK_BINARY_DIR) + "/skarnvik";
  int listener = -1, doorIn = -1, doorOut = -1, errors[2] = {-1, -1};
  int master = -1;
  if (pipe2(errors, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe";
  switch (line) {
    case HostLine::CookedPty: {
      termios settings = HostTerminalSettings();
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      if (openpty(&master, &slave_, nullptr, &settings, &size) != 0)
        return ::testing::AssertionFailure() << "no pseudo-terminal";
      fcntl(master, F_SETFD, FD_CLOEXEC);
      fcntl(slave_, F_SETFD, FD_CLOEXEC);
      read_ = write_ = master;
      break;
    }
    case HostLine::PipePair: {
      int in[2], out[2];
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "no pipes";
      write_ = in[1];
      doorIn = in[0];
      read_ = out[0];
      doorOut = out[1];
      break;
    }
    case HostLine::InheritedSocket: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return ::testing::AssertionFailure() << "no socket pair";
      read_ = write_ = ends[0];
      doorIn = ends[1];
      break;
    }
    case HostLine::ConnectBack: {
      listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 1) != 0 ||
          getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return ::testing::AssertionFailure() << "no listener";
      for (std::string& argument : arguments)
        argument = Replaced(argument, "{PORT}", std::to_string(ntohs(address.sin_port)));
      break;
    }
  }
  arguments.insert(arguments.begin(), "skarnvik");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string logPath = (directory_ / "log.sock").string();

  child_ = fork();
  if (child_ < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child_ == 0) {
    if (::chdir(directory_.c_str()) != 0) _exit(126);
    if (line == HostLine::CookedPty) {
      if (login_tty(slave_) != 0) _exit(126);  // standard I/O and the controlling terminal
    } else {
      setsid();  // a host's door has no terminal of its own
      const int none = ::open("/dev/null", O_RDWR);
      dup2(line == HostLine::PipePair ? doorIn : none, STDIN_FILENO);
      dup2(line == HostLine::PipePair ? doorOut : none, STDOUT_FILENO);
      dup2(errors[1], STDERR_FILENO);
    }
    if (line == HostLine::InheritedSocket) dup2(doorIn, InheritedFd);  // open across exec
    for (int port = 1; port <= 4; ++port) unsetenv(("SKARNV_COM" + std::to_string(port)).c_str());
    unsetenv("SKARNV_DROPDIR");
    setenv("SKARNV_SYSLOG", logPath.c_str(), 1);
    // A sysop console socket, wherever the door makes it, is made under the test's directory.
    setenv("SKARNV_SYSOP_DIR", (directory_ / "console").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
    setenv("TMPDIR", directory_.c_str(), 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ::close(errors[1]);
  errorRead_ = errors[0];
  CloseIfOpen(doorIn);
  CloseIfOpen(doorOut);
  if (line == HostLine::ConnectBack) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(patience.count())) > 0)
      read_ = write_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (read_ < 0) return ::testing::AssertionFailure() << "the door never connected back";
  }
  return ::testing::AssertionSuccess();
}

bool HostDoor::Pump(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{read_, POLLIN, 0}, {errorRead_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[8192];
  bool got = false;
  if (read_ >= 0 && fds[0].revents != 0) {
    const ssize_t n = ::read(read_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      got = true;
    }
  }
  if (errorRead_ >= 0 && fds[1].revents != 0) {
    const ssize_t n = ::read(errorRead_, buffer, sizeof buffer);
    if (n > 0) error_.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0) CloseIfOpen(errorRead_);
    got = got || n > 0;
  }
  return got;
}

::testing::AssertionResult HostDoor::WaitFor(std::string_view text) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (screen_.Text().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "the caller never saw '" << text << "':\n"
                                           << screen_.Text() << "standard error: " << error_;
    Pump(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionSuccess();
}

void HostDoor::Type(std::string_view bytes) {
  if (write_ >= 0) (void)!::write(write_, bytes.data(), bytes.size());
}

bool HostDoor::Reap(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!ended_) {
    const pid_t done = waitpid(child_, &status_, WNOHANG);
    if (done == child_) {
      ended_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!Pump(std::chrono::milliseconds(10)))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (errorRead_ >= 0 && Pump(std::chrono::milliseconds(0))) {
  }
  return true;
}

std::chrono::milliseconds HostDoor::HangUp() {
  const auto start = std::chrono::steady_clock::now();
  if (read_ == write_) {
    CloseIfOpen(read_);
    write_ = -1;
  } else {
    CloseIfOpen(read_);
    CloseIfOpen(write_);
  }
  ::kill(child_, SIGHUP);
  if (!Reap(std::chrono::seconds(5))) {
    ::kill(child_, SIGTERM);
    if (!Reap(std::chrono::seconds(5))) {
      ::kill(child_, SIGKILL);
      Reap(std::chrono::seconds(5));
    }
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

int HostDoor::WaitForExit() {
  if (!Reap(patience)) ADD_FAILURE() << "the door did not end";
  return ExitCode();
}

int HostDoor::ExitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

std::vector<std::string> HostDoor::LogLines() {
  std::vector<std::string> lines;
  char buffer[2048];
  for (ssize_t n; (n = ::recv(log_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    std::string datagram(buffer, static_cast<std::size_t>(n));
    const std::size_t text = datagram.find("]: ");
    lines.push_back(text == std::string::npos ? datagram : datagram.substr(text + 3));
  }
  return lines;
}

termios HostDoor::CallerTerminal() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}
