// skarnvik-sysop: the sysop's console for doors that run without a terminal. With no node it
// lists the running doors; with a node it attaches to that door's local screen and keyboard
// until Ctrl-] (the door draws the screen and decodes the keys; this side only carries them).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.h"
#include "platform/linux/console/directory.h"
#include "platform/linux/console/frames.h"
#include "platform/linux/host/terminal_mode.h"
#include "platform/linux/local/standard_output.h"
#include "platform/linux/vt/cp437.h"

namespace {

constexpr std::string_view Usage =
    "usage: skarnvik-sysop [--dir=DIR] [NODE [--force]]\n"
    "Without a node, lists the doors running on this machine. With one, shows that\n"
    "door's local screen and sends it what is typed as the local keyboard; Ctrl-]\n"
    "detaches.\n"
    "  --dir=DIR         look for doors in DIR alone\n"
    "  --force           take the node over from a console already attached to it\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "Environment:\n"
    "  SKARNV_SYSOP_DIR  a directory of the doors' sockets. This user's doors are\n"
    "                    looked for there, in $XDG_RUNTIME_DIR/skarnvik and in\n"
    "                    /tmp/skarnvik-USER (where a door whose host cleared its\n"
    "                    environment puts its socket), each checked before use\n";
constexpr char DetachKey = 0x1D;  // Ctrl-]
constexpr auto Patience = std::chrono::seconds(1);

int Fail(const std::string& message) {
  std::fprintf(stderr, "skarnvik-sysop: %s\n", message.c_str());
  return 1;
}

std::optional<std::string> Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

enum class Reach { Connected, Missing, Stale, Refused, Untrusted, Failed };

struct Connection {
  Reach reach = Reach::Failed;
  int fd = -1;
  std::string why;  // for Untrusted
};

// A place to look for doors: a directory that passed its checks, and whose doors it holds.
struct Place {
  std::string directory;
  uid_t owner = 0;
};

// Connected only to a door of the directory's owner (or root): a listener of anybody else's
// never gets a key and never has a byte shown.
Connection Connect(const Place& place, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string why = CheckConsolePeer(fd, place.owner, path);
    if (why.empty()) return {Reach::Connected, fd, ""};
    ::close(fd);
    return {Reach::Untrusted, -1, std::move(why)};
  }
  const int error = errno;
  ::close(fd);
  switch (error) {
    case ENOENT:
      return {Reach::Missing, -1, ""};
    case ECONNREFUSED:  // nobody listens: the door that made it is gone
      ::unlink(path.c_str());
      return {Reach::Stale, -1, ""};
    case EACCES:
    case EPERM:
      return {Reach::Refused, -1, ""};
    default:
      return {};
  }
}

bool SendFrame(int fd, FrameType type, std::string_view payload) {
  std::string frame;
  AppendFrame(frame, type, payload);
  return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// The door's first answer, within a second.
std::optional<Frame> Answer(int fd, FrameReader& reader) {
  const auto until = std::chrono::steady_clock::now() + Patience;
  for (;;) {
    if (auto frame = reader.Next()) return frame;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || reader.Garbled()) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int r = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

// The nodes with a socket in directory; nothing when it cannot be read (errno says why).
std::optional<std::vector<int>> Nodes(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<int> nodes;
  while (const dirent* entry = ::readdir(dir))
    if (const auto node = NodeOfSocketName(entry->d_name)) nodes.push_back(*node);
  ::closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

int List(const std::vector<Place>& places) {
  std::vector<std::string> rows, problems;
  for (const Place& place : places) {
    const auto nodes = Nodes(place.directory);
    if (!nodes) {
      problems.push_back(errno == EACCES
                             ? "permission refused for " + place.directory
                             : "cannot read " + place.directory + ": " + std::strerror(errno));
      continue;
    }
    for (const int node : *nodes) {
      const Connection connection = Connect(place, NodeSocketPath(place.directory, node));
      if (connection.reach == Reach::Refused) {
        problems.push_back("node " + std::to_string(node) + ": permission refused");
        continue;
      }
      if (connection.reach == Reach::Untrusted) {
        problems.push_back(connection.why);
        continue;
      }
      if (connection.reach != Reach::Connected) continue;
      std::optional<Frame> answer;
      FrameReader reader;
      // A door that refuses says why and closes before it reads: the answer counts, not the
      // send.
      SendFrame(connection.fd, FrameType::Hello, "list");
      answer = Answer(connection.fd, reader);
      ::close(connection.fd);
      if (!answer) {
        problems.push_back("node " + std::to_string(node) + ": the door does not answer");
        continue;
      }
      if (answer->type == FrameType::Refused) {
        problems.push_back(answer->payload);
        continue;
      }
      const auto line = DecodeListing(answer->payload);
      if (answer->type != FrameType::Listing || !line) continue;
      char row[160];
      std::snprintf(row, sizeof row, "%4d  %-25s %5d %6ld %7ld  ", line->node,
                    Cp437TextToUtf8(line->callerName).c_str(), line->minutesLeft, line->idleSeconds,
                    line->pid);
      rows.push_back(row + line->directory);
    }
  }
  for (const std::string& problem : problems) Fail(problem);
  if (rows.empty()) return problems.empty() ? Fail("no doors running") : 1;
  std::printf("Node  Caller                     Left   Idle     PID  Directory\n");
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  return 0;
}

int WinchWrite = -1;
void NoteResize(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(WinchWrite, &byte, 1);
}

std::string TerminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return "25 80";
  return std::to_string(size.ws_row) + " " + std::to_string(size.ws_col);
}

// Shows the screen frames read so far; the reason to stop when the door said its last word.
std::optional<std::string> ShowFrames(FrameReader& reader, const std::string& name) {
  while (auto frame = reader.Next()) {
    if (frame->type == FrameType::Screen && !WriteAll(STDOUT_FILENO, frame->payload))
      return "the terminal is gone";
    if (frame->type == FrameType::Notice) return frame->payload;
  }
  if (reader.Garbled()) return name + " sent what is no screen";
  return std::nullopt;
}

// Carries screen output to this terminal and keys to the door until Ctrl-], or until the
// door ends or lets another console take over. Gives the reason.
std::string Follow(int fd, int node, FrameReader& reader) {
  int winch[2] = {-1, -1};
  if (::pipe2(winch, O_CLOEXEC | O_NONBLOCK) == 0) {
    WinchWrite = winch[1];
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
  }
  const std::string name = "node " + std::to_string(node);
  // What came with the door's answer is shown before anything is typed.
  if (auto reason = ShowFrames(reader, name)) return *reason;
  for (;;) {
    pollfd fds[3] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {winch[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return "lost " + name;
    }
    if (fds[0].revents != 0) {
      char buffer[16384];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return name + " closed the console";
      reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (auto reason = ShowFrames(reader, name)) return *reason;
    }
    if (fds[2].revents != 0) {
      char drain[64];
      while (::read(winch[0], drain, sizeof drain) > 0) {
      }
      SendFrame(fd, FrameType::Size, TerminalSize());
    }
    if (fds[1].revents != 0) {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "detached from " + name;  // nothing more can be typed
      const std::string_view typed(buffer, static_cast<std::size_t>(n));
      const std::size_t detach = typed.find(DetachKey);
      if (detach != 0) SendFrame(fd, FrameType::Keys, typed.substr(0, detach));
      if (detach != std::string_view::npos) return "detached from " + name;
    }
  }
}

// The node's door in the first place that has one listening.
int Attach(const std::vector<Place>& places, int node, bool force) {
  Connection connection;
  bool anyDoor = false;
  for (const Place& place : places) {
    connection = Connect(place, NodeSocketPath(place.directory, node));
    if (connection.reach == Reach::Connected || connection.reach == Reach::Refused ||
        connection.reach == Reach::Untrusted || connection.reach == Reach::Failed)
      break;
    if (const auto nodes = Nodes(place.directory); nodes && !nodes->empty()) anyDoor = true;
  }
  switch (connection.reach) {
    case Reach::Connected:
      break;
    case Reach::Refused:
      return Fail("permission refused for node " + std::to_string(node));
    case Reach::Untrusted:
      return Fail(connection.why);
    case Reach::Missing:
    case Reach::Stale:
      if (!anyDoor) return Fail("no doors running");
      return Fail("no such node " + std::to_string(node));
    case Reach::Failed:
      return Fail("cannot reach node " + std::to_string(node) + ": " + std::strerror(errno));
  }
  const int fd = connection.fd;
  std::optional<Frame> answer;
  FrameReader reader;
  SendFrame(fd, FrameType::Hello, "attach " + TerminalSize() + (force ? " force" : ""));
  answer = Answer(fd, reader);
  if (!answer) {
    ::close(fd);
    return Fail("node " + std::to_string(node) + " does not answer");
  }
  if (answer->type != FrameType::Accepted) {
    ::close(fd);
    return Fail(answer->type == FrameType::Refused
                    ? answer->payload
                    : "node " + std::to_string(node) + " said something else");
  }
  TerminalMode mode(isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1);
  mode.EnterRaw();
  const std::string reason = Follow(fd, node, reader);
  ::close(fd);
  // The terminal as it was: plain colours, wrap on, cursor shown, below the door's screen.
  (void)WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[26;1H\r\n");
  mode.Restore();
  std::fprintf(stderr, "skarnvik-sysop: %s\n", reason.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  bool force = false;
  std::optional<int> node;
  std::optional<std::string> only;
  for (const std::string_view argument : arguments) {
    int number = 0;
    const auto [end, error] =
        std::from_chars(argument.data(), argument.data() + argument.size(), number);
    if (argument == "--force") {
      force = true;
    } else if (argument.starts_with("--dir=") && argument.size() > 6 && !only) {
      only = std::string(argument.substr(6));
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(Usage.data(), stdout);
      return 0;
    } else if (argument == "--version") {
      std::printf("skarnvik-sysop (%s)\n", std::string(ProgramTitle).c_str());
      return 0;
    } else if (!node && error == std::errc() && end == argument.data() + argument.size()) {
      node = number;
    } else {
      std::fputs(Usage.data(), stderr);
      return 2;
    }
  }
  if (force && !node) {
    std::fputs(Usage.data(), stderr);
    return 2;
  }
  // Every directory the door may have chosen for this user, each checked before it is used;
  // one that fails its checks is named and left out.
  std::vector<Place> places;
  std::vector<std::string> refusals;
  const std::vector<std::string> directories =
      only ? std::vector<std::string>{*only} : ConsoleDirectories(Environment);
  for (const std::string& directory : directories) {
    Place place{directory, 0};
    const std::string problem = CheckConsoleDirectory(directory, place.owner);
    if (problem == "missing") continue;
    if (!problem.empty()) {
      refusals.push_back(problem);
      continue;
    }
    places.push_back(std::move(place));
  }
  for (const std::string& refusal : refusals) Fail(refusal);
  if (places.empty()) return refusals.empty() ? Fail("no doors running") : 1;
  return node ? Attach(places, *node, force) : List(places);
}
