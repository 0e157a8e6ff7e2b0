// socket, bind, listen, accept4 and SO_PEERCRED for the sysop console.
#include "platform/linux/console/socket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/linux/host/descriptors.h"

namespace {

constexpr std::size_t MostPending = 4;
constexpr auto PendingPatience = std::chrono::seconds(2);

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a door listens on path: connecting says so without a word being sent.
enum class Probe { Listening, Stale, Missing, Other };

Probe ProbeSocket(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Probe::Missing;
  if (!S_ISSOCK(info.st_mode)) return Probe::Other;
  sockaddr_un address;
  if (!SocketAddress(path, address)) return Probe::Other;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::Other;
  const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  if (r == 0 || error == EAGAIN) return Probe::Listening;  // a full backlog is a live door
  return error == ECONNREFUSED ? Probe::Stale : Probe::Other;
}

void SendFrame(int fd, FrameType type, std::string_view payload) {
  std::string frame;
  AppendFrame(frame, type, payload);
  // A few bytes to a fresh connection: the socket takes them or the console is gone.
  [[maybe_unused]] const ssize_t n =
      ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "?";
  return buffer;
}

}  // namespace

void RemoveStaleSockets(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!NodeOfSocketName(entry->d_name)) continue;
    const std::string path = directory + "/" + entry->d_name;
    if (ProbeSocket(path) == Probe::Stale) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

ConsoleSocket::ConsoleSocket(const ConsoleEnvironment& environment, Wiring wiring)
    : wiring_(std::move(wiring)) {
  const ConsolePlace place = ConsoleDirectory(environment);
  if (place.off) return;
  if (const std::string refused = PrepareConsoleDirectory(place.directory); !refused.empty()) {
    wiring_.say("No sysop console: " + refused + ".");
    return;
  }
  directory_ = place.directory;
}

ConsoleSocket::~ConsoleSocket() { StopListening(); }

std::string ConsoleSocket::Node() const { return std::to_string(listing_.node); }

void ConsoleSocket::Listen(const NodeListing& listing) {
  listing_ = listing;
  if (directory_.empty() || listenFd_ >= 0) return;
  RemoveStaleSockets(directory_);
  const std::string path = NodeSocketPath(directory_, listing.node);
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    wiring_.say("No sysop console: the path " + path + " is too long.");
    return;
  }
  switch (ProbeSocket(path)) {
    case Probe::Listening:
      wiring_.say("No sysop console: another door is running as node " + Node() + ".");
      return;
    case Probe::Other:
      wiring_.say("No sysop console: " + path + " is in the way.");
      return;
    case Probe::Stale:  // swept above unless it died just now
      ::unlink(path.c_str());
      break;
    case Probe::Missing:
      break;
  }
  const int fd =
      AboveHostDescriptors(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd < 0) return;
  // Made 0600 from the start, not after: there is no moment when another user may connect.
  const mode_t mask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(mask);
  struct stat info {};
  if (bound != 0 || ::listen(fd, 8) != 0 || ::lstat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (bound == 0) ::unlink(path.c_str());
    ::close(fd);
    wiring_.say("No sysop console: cannot listen on " + path + ": " + std::strerror(error) + ".");
    return;
  }
  listenFd_ = fd;
  path_ = path;
  inode_ = info.st_ino;
}

void ConsoleSocket::Publish(const NodeListing& listing) { listing_ = listing; }

void ConsoleSocket::WaitBegins() { waitBegan_ = std::chrono::steady_clock::now(); }

bool ConsoleSocket::TakeConsoleLeft() { return std::exchange(consoleLeft_, false); }

void ConsoleSocket::StopListening() {
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  listenFd_ = -1;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_ino == inode_) ::unlink(path_.c_str());
  while (!pending_.empty()) ClosePending(pending_.front().fd);
  if (attached_) {
    attached_->Flush();
    attached_->Notice("node " + Node() + " has ended");
    attached_.reset();
  }
}

void ConsoleSocket::Flush() {
  if (!attached_) return;
  attached_->Flush();
  if (attached_->Gone()) Detach();
}

void ConsoleSocket::Accept() {
  const auto now = std::chrono::steady_clock::now();
  // A connection that never says what it wants gives way to the ones that do.
  while (!pending_.empty() && now - pending_.front().since > PendingPatience)
    ClosePending(pending_.front().fd);
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      ::close(fd);
      continue;
    }
    if (peer.uid != ::geteuid() && peer.uid != 0) {
      SendFrame(fd, FrameType::Refused,
                "permission refused: node " + Node() + " belongs to another user");
      // What the console said already is read first: closing on unread bytes would reset
      // the connection before the console could read why.
      char ignored[256];
      while (::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) > 0) {
      }
      ::close(fd);
      continue;
    }
    if (pending_.size() >= MostPending) ClosePending(pending_.front().fd);
    pending_.push_back({fd, {}, now});
  }
}

void ConsoleSocket::ClosePending(int fd) {
  ::close(fd);
  std::erase_if(pending_, [fd](const Pending& pending) { return pending.fd == fd; });
}

void ConsoleSocket::PendingReadable(int fd) {
  const auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [fd](const Pending& pending) { return pending.fd == fd; });
  if (found == pending_.end()) return;
  char buffer[256];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ClosePending(fd);
    return;
  }
  found->reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  const auto hello = found->reader.Next();
  if (hello && hello->type == FrameType::Hello) {
    Answer(*found, *hello);
    return;
  }
  if (hello || found->reader.Garbled()) ClosePending(fd);
}

void ConsoleSocket::Answer(Pending& pending, const Frame& hello) {
  const int fd = pending.fd;
  const std::string_view words = hello.payload;
  if (words == "list") {
    const auto idle = std::chrono::steady_clock::now() - waitBegan_;
    SendFrame(fd, FrameType::Listing,
              EncodeListing({listing_.node, static_cast<long>(::getpid()), listing_.minutesLeft,
                             static_cast<long>(
                                 std::chrono::duration_cast<std::chrono::seconds>(idle).count()),
                             CurrentDirectory(), listing_.callerName}));
    ClosePending(fd);
    return;
  }
  constexpr std::string_view AttachWord = "attach ", ForceWord = " force";
  if (!words.starts_with(AttachWord)) {
    SendFrame(fd, FrameType::Refused, "the door does not understand this console");
    ClosePending(fd);
    return;
  }
  std::string_view size = words.substr(AttachWord.size());
  const bool force = size.ends_with(ForceWord);
  if (force) size.remove_suffix(ForceWord.size());
  const auto parsed = ParseConsoleSize(size);
  if (!parsed) {
    SendFrame(fd, FrameType::Refused, "the console's size is not understood");
    ClosePending(fd);
    return;
  }
  if (attached_ && !force) {
    SendFrame(fd, FrameType::Refused, "node " + Node() + " already has a sysop console");
    ClosePending(fd);
    return;
  }
  // The connection is the attached console's from now on, not a pending one.
  std::erase_if(pending_, [fd](const Pending& other) { return other.fd == fd; });
  Attach(fd, parsed->first, parsed->second, force);
}

void ConsoleSocket::Attach(int fd, int rows, int columns, bool force) {
  if (attached_ && force) {
    attached_->Notice("node " + Node() + " was taken over by another sysop console");
    Detach();
    consoleLeft_ = false;  // a console is still there: what it was doing goes on
  }
  attached_ = std::make_unique<ConsoleAttachment>(
      fd, wiring_.screen, rows, columns,
      [this](std::string_view keys) { wiring_.keys.Feed(keys); });
  if (attached_->Gone()) Detach();
}

void ConsoleSocket::AttachedReadable() {
  if (attached_ && !attached_->ReadAvailable()) Detach();
}

void ConsoleSocket::Detach() {
  if (!attached_) return;
  attached_.reset();
  consoleLeft_ = true;
}

void ConsoleSocket::WaitsFor(std::vector<WaitFor>& into) {
  if (listenFd_ >= 0) into.push_back({.fd = listenFd_, .readable = true});
  for (const Pending& pending : pending_) into.push_back({.fd = pending.fd, .readable = true});
  // Writable only while output waits, so a console that keeps up costs no extra wake.
  if (!attached_) return;
  // A console that types faster than the door takes keys is read no further until the door
  // has caught up (its sends then wait in its own socket): it cannot starve the caller.
  const bool room = wiring_.keys.KeysWaiting() < MostConsoleKeysWaiting;
  into.push_back({.fd = attached_->Fd(), .readable = room, .writable = attached_->Waiting()});
  if (const int shell = attached_->ShellFd(); shell >= 0)
    into.push_back({.fd = shell, .readable = true});
}

void ConsoleSocket::Arrived(const WaitArrival& arrival) {
  if (arrival.fd < 0) return;
  if (arrival.fd == listenFd_) {
    Accept();
    return;
  }
  if (attached_ && arrival.fd == attached_->ShellFd()) {
    attached_->ShellOutput();
    return;
  }
  if (attached_ && arrival.fd == attached_->Fd()) {
    if (arrival.readable || arrival.hungUp || arrival.closed) AttachedReadable();
    if (attached_ && arrival.writable) Flush();  // caught up: the rest, or a full paint
    return;
  }
  PendingReadable(arrival.fd);  // one that has not said what it wants; ignored if gone
}

int ConsoleSocket::OpenShellTerminal() { return attached_ ? attached_->StartShell() : -1; }

void ConsoleSocket::CloseShellTerminal() {
  if (attached_) attached_->EndShell();
}
