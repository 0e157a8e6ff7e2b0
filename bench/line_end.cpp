// How soon the built door ends once its caller's line is gone, as a BBS host starts it: the
// caller on standard I/O as a pipe pair or as the door's own pseudo-terminal, the line closed
// while the door waits at its menu; standard input at its end from the start (/dev/null); and
// beside them a socket closed at the menu and one closed before the start. Mid-visit cases are
// timed from the close to the door's exit, from-the-start cases from the fork to the exit; the
// exit is seen through a pidfd, not by polling. Every run must end with exit code 0 and the
// visit's end in the system log as carrier loss. Several runs of each case, in turn.
// Usage: line_end [RUNS] (the door and SKARNV.OVR are taken from the build directory;
// SKARNVIK_LINE_END_DOOR names another program to start as the door).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/door_child.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

struct Node {
  std::filesystem::path dir;
  int log = -1;  // the system log, a datagram socket of ours
};

Node MakeNode() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skarnvik-end-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  Node node{pattern};
  std::ofstream(node.dir / "SKARNV.CFG", std::ios::binary)
      << "GAP\r\n.\r\nBench BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n10\r\n100\r\nY\r\nN\r\n";
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = "Ada Lovelace";
  lines[10] = "London";
  lines[14] = "50";
  lines[18] = "60";
  lines[19] = "GR";
  std::ofstream doorSys(node.dir / "DOOR.SYS", std::ios::binary);
  for (const std::string& line : lines) doorSys << line << "\r\n";
  node.log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (node.dir / "log.sock").string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  Check(::bind(node.log, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "log socket");
  return node;
}

// The last line the door sent to the system log since the last call.
std::string LastLogLine(const Node& node) {
  std::string last;
  char buffer[2048];
  for (ssize_t n; (n = ::recv(node.log, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    const std::string datagram(buffer, static_cast<std::size_t>(n));
    const std::size_t text = datagram.find("]: ");
    last = text == std::string::npos ? datagram : datagram.substr(text + 3);
  }
  return last;
}

// In the child: the host's environment, the node's directory, then the door.
[[noreturn]] void ExecDoor(const Node& node, const std::string& door, const char* line) {
  if (::chdir(node.dir.c_str()) != 0) _exit(125);
  for (const char* name :
       {"SKARNV_COM1", "SKARNV_COM2", "SKARNV_COM3", "SKARNV_COM4", "SKARNV_DROPDIR"})
    unsetenv(name);
  setenv("SKARNV_SYSLOG", (node.dir / "log.sock").c_str(), 1);
  setenv("SKARNV_SYSOP_DIR", (node.dir / "console").c_str(), 1);
  std::string option = std::string("--com1=") + line;
  execl(door.c_str(), "skarnvik", option.c_str(), "SKARNV.CFG", static_cast<char*>(nullptr));
  _exit(127);
}

int PidFd(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  Check(fd >= 0, "pidfd_open");
  return fd;
}

// Reads what the door sends on fd until the text has come (its menu is up and it waits).
void ReadUntil(int fd, std::string_view text) {
  std::string seen;
  char buffer[4096];
  while (seen.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    Check(::poll(&p, 1, 20'000) > 0, "the door said nothing for 20 s");
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    Check(n > 0, "the line closed before the menu");
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

// Waits for the exit through the pidfd; the status, and when the exit was seen.
int WaitExit(pid_t pid, int pidfd, Clock::time_point& ended) {
  pollfd p{pidfd, POLLIN, 0};
  Check(::poll(&p, 1, 20'000) > 0, "the door did not end within 20 s");
  ended = Clock::now();
  int status = 0;
  waitpid(pid, &status, 0);
  ::close(pidfd);
  return status;
}

struct Run {
  double milliseconds = 0;
  int status = 0;
};

Run PipeClosed(const Node& node, const std::string& door) {
  int in[2], out[2];
  Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0, "pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int none = ::open("/dev/null", O_WRONLY);
    dup2(none, STDERR_FILENO);
    setsid();
    ExecDoor(node, door, "stdio");
  }
  ::close(in[0]);
  ::close(out[1]);
  const int pidfd = PidFd(pid);
  ReadUntil(out[0], "Your choice");
  const auto closed = Clock::now();
  ::close(in[1]);
  Clock::time_point ended;
  const int status = WaitExit(pid, pidfd, ended);
  ::close(out[0]);
  return {Milliseconds(ended - closed).count(), status};
}

Run PtyClosed(const Node& node, const std::string& door) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) ExecDoor(node, door, "stdio");
  Check(pid > 0, "forkpty");
  const int pidfd = PidFd(pid);
  ReadUntil(master, "Your choice");
  const auto closed = Clock::now();
  ::close(master);
  Clock::time_point ended;
  const int status = WaitExit(pid, pidfd, ended);
  return {Milliseconds(ended - closed).count(), status};
}

Run NullFromStart(const Node& node, const std::string& door) {
  int out[2];
  Check(pipe2(out, O_CLOEXEC) == 0, "pipe");
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(none, STDERR_FILENO);
    setsid();
    ExecDoor(node, door, "stdio");
  }
  ::close(out[1]);
  const int pidfd = PidFd(pid);
  Clock::time_point ended;
  const int status = WaitExit(pid, pidfd, ended);
  ::close(out[0]);
  return {Milliseconds(ended - started).count(), status};
}

// The door's end of a socket pair as descriptor 3; the other end closed at the menu, or
// before the door starts.
Run SocketClosed(const Node& node, const std::string& door, bool fromStart) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    CallerOnDescriptor3(ends[0]);
    setsid();
    ExecDoor(node, door, "fd:3");
  }
  ::close(ends[0]);
  const int pidfd = PidFd(pid);
  auto from = started;
  if (fromStart) {
    ::close(ends[1]);
  } else {
    ReadUntil(ends[1], "Your choice");
    from = Clock::now();
    ::close(ends[1]);
  }
  Clock::time_point ended;
  const int status = WaitExit(pid, pidfd, ended);
  return {Milliseconds(ended - from).count(), status};
}

struct Case {
  const char* name;
  std::function<Run(const Node&, const std::string&)> run;
  std::vector<double> figures{};
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const char* given = std::getenv("SKARNVIK_LINE_END_DOOR");
  const std::string door = given != nullptr ? given : SKARNVIK_BINARY_DIR "/skarnvik";
  signal(SIGPIPE, SIG_IGN);
  Case cases[] = {
      {"pipe closed at the menu", PipeClosed},
      {"pty closed at the menu", PtyClosed},
      {"socket closed at the menu",
       [](const Node& n, const std::string& d) { return SocketClosed(n, d, false); }},
      {"/dev/null from the start (whole run)", NullFromStart},
      {"socket closed from the start (whole run)",
       [](const Node& n, const std::string& d) { return SocketClosed(n, d, true); }},
  };
  Node node;
  try {
    node = MakeNode();
    std::filesystem::copy_file(std::filesystem::path(door).parent_path() / "SKARNV.OVR",
                               node.dir / "SKARNV.OVR");
    for (int run = 0; run < runs; ++run) {
      for (Case& c : cases) {
        Run result;
        try {
          result = c.run(node, door);
        } catch (const std::exception& error) {
          throw std::runtime_error(std::string(c.name) + ": " + error.what());
        }
        Check(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0,
              std::string(c.name) + ": the door did not end with exit code 0");
        const std::string last = LastLogLine(node);
        Check(last.ends_with(": carrier lost") || last.ends_with(": SIGHUP"),
              std::string(c.name) + ": the visit did not end as carrier loss: " + last);
        c.figures.push_back(result.milliseconds);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "line_end: %s\n", error.what());
    return 1;
  }
  ::close(node.log);
  std::filesystem::remove_all(node.dir);
  std::printf("%d runs of each, in turn\n", runs);
  for (Case& c : cases) {
    std::sort(c.figures.begin(), c.figures.end());
    std::printf("%-42s min %7.1f  median %7.1f  max %7.1f ms\n", c.name, c.figures.front(),
                c.figures[c.figures.size() / 2], c.figures.back());
  }
  return 0;
}
