// The boards' tries: a run holds one c-ares channel and one record per board, and one poll()
// loop waits on the resolver's sockets and the boards' sockets together until each board has
// answered, failed or run out of its time. Nothing here blocks: a name server that never
// answers costs its board its timeout and nothing more.
#include "tools/list/verify_probe.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A server may send other lines before its version line; this much without one is not ssh.
constexpr std::size_t MaxBannerSearch = 8192;

enum class Stage { Waiting, Resolving, Connecting, Answering, Done };

class ProbeRun;

struct Probe {
  ProbeRun* run = nullptr;
  const NetAddress* board = nullptr;
  Stage stage = Stage::Waiting;
  SteadyClock::time_point deadline;
  std::vector<sockaddr_storage> addresses;  // still to try, the next one last
  int fd = -1;
  std::string connectFailure;  // why the last address tried did not connect
  std::string received;
  ProbeResult result;
};

// "Connection refused" as "connection refused": the reason follows other words in a line.
std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

std::string ResolveFailure(int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
      return "the name does not resolve";
    case ARES_ETIMEOUT:
      return "the name servers did not answer";
    case ARES_ECONNREFUSED:
      return "the name servers refused the query";
    default:
      return std::string("cannot resolve the name: ") + ares_strerror(status);
  }
}

// RFC 6761: names under .invalid never resolve, and resolvers are to say so without asking.
bool IsInvalidName(std::string_view host) {
  constexpr std::string_view Suffix = ".invalid";
  return host == "invalid" ||
         (host.size() > Suffix.size() && host.substr(host.size() - Suffix.size()) == Suffix);
}

// The host as the resolver takes it: an IPv6 address without its brackets.
std::string ResolverHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// An IPv4 address, or an IPv6 address in its brackets, with the board's port.
std::optional<sockaddr_storage> NumericAddress(const NetAddress& board) {
  sockaddr_storage address{};
  const std::string host = ResolverHost(board.host);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(board.port);
    return address;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(board.port);
    return address;
  }
  return std::nullopt;
}

// True once a line of the answer begins with "SSH-"; a partial first line counts as soon as
// its first four bytes are there.
bool HasSshBanner(std::string_view received) {
  std::size_t start = 0;
  while (start < received.size()) {
    const std::string_view line = received.substr(start, 4);
    if (line == "SSH-") return true;
    if (line.size() < 4 && std::string_view("SSH-").substr(0, line.size()) == line) return false;
    const std::size_t end = received.find('\n', start);
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
  return false;
}

class ProbeRun {
 public:
  ProbeRun(std::span<const NetAddress> boards, const ProbeSettings& settings,
           const ProbeProgress& progress)
      : settings_(settings), progress_(progress), probes_(boards.size()) {
    for (std::size_t i = 0; i < boards.size(); ++i) {
      probes_[i].run = this;
      probes_[i].board = &boards[i];
    }
    if (const int status = ares_library_init(ARES_LIB_INIT_ALL); status != ARES_SUCCESS)
      throw std::runtime_error(std::string("cannot set up the resolver: ") + ares_strerror(status));
    ares_options options{};
    options.sock_state_cb = &ProbeRun::SocketState;
    options.sock_state_cb_data = &resolverSockets_;
    if (const int status = ares_init_options(&channel_, &options, ARES_OPT_SOCK_STATE_CB);
        status != ARES_SUCCESS) {
      ares_library_cleanup();
      throw std::runtime_error(std::string("cannot set up the resolver: ") + ares_strerror(status));
    }
    if (!settings.nameServers.empty()) {
      if (const int status = ares_set_servers_ports_csv(channel_, settings.nameServers.c_str());
          status != ARES_SUCCESS) {
        ares_destroy(channel_);
        ares_library_cleanup();
        throw std::runtime_error("bad name servers \"" + settings.nameServers +
                                 "\": " + ares_strerror(status));
      }
    }
  }

  ~ProbeRun() {
    // Queries still out call back once more, and find their boards done (ran out of time,
    // or the run is ending on an error).
    for (Probe& probe : probes_) probe.stage = Stage::Done;
    ares_destroy(channel_);
    ares_library_cleanup();
    for (Probe& probe : probes_) Release(probe);
  }

  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;

  std::vector<ProbeResult> Run() {
    const std::size_t parallel = static_cast<std::size_t>(std::max(1, settings_.parallel));
    std::size_t nextToStart = 0;
    while (done_ < probes_.size()) {
      while (active_.size() < parallel && nextToStart < probes_.size()) {
        active_.push_back(nextToStart);
        Start(probes_[nextToStart++]);
        Forget();
      }
      if (done_ == probes_.size()) break;
      WaitAndHandle();
      Forget();
      TimeOut();
      Forget();
    }
    std::vector<ProbeResult> results;
    results.reserve(probes_.size());
    for (Probe& probe : probes_) results.push_back(std::move(probe.result));
    return results;
  }

 private:
  static void SocketState(void* data, ares_socket_t fd, int readable, int writable) {
    auto& sockets = *static_cast<std::map<int, short>*>(data);
    if (!readable && !writable) {
      sockets.erase(fd);
    } else {
      sockets[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    }
  }

  static void Resolved(void* arg, int status, int /*timeouts*/, ares_addrinfo* found) {
    Probe& probe = *static_cast<Probe*>(arg);
    if (probe.stage != Stage::Resolving) {  // out of time already, or the run is ending
      if (found) ares_freeaddrinfo(found);
      return;
    }
    if (status != ARES_SUCCESS || !found) {
      if (found) ares_freeaddrinfo(found);
      probe.run->Fail(probe, ResolveFailure(status));
      return;
    }
    for (const ares_addrinfo_node* node = found->nodes; node; node = node->ai_next) {
      sockaddr_storage address{};
      std::memcpy(&address, node->ai_addr, std::min<std::size_t>(node->ai_addrlen, sizeof address));
      probe.addresses.push_back(address);
    }
    ares_freeaddrinfo(found);
    std::reverse(probe.addresses.begin(), probe.addresses.end());
    probe.run->ConnectNext(probe);
  }

  void Start(Probe& probe) {
    probe.stage = Stage::Resolving;
    probe.deadline = SteadyClock::now() + settings_.timeout;
    if (IsInvalidName(probe.board->host)) {
      Fail(probe, "an .invalid name, which never resolves");
      return;
    }
    // An address is used as it is: the resolver would send it to the name servers as a name.
    if (std::optional<sockaddr_storage> numeric = NumericAddress(*probe.board)) {
      probe.addresses.push_back(*numeric);
      ConnectNext(probe);
      return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = ARES_AI_NUMERICSERV;
    const std::string host = ResolverHost(probe.board->host);
    const std::string port = std::to_string(probe.board->port);
    // May call back at once (an address, a name from the hosts file).
    ares_getaddrinfo(channel_, host.c_str(), port.c_str(), &hints, &ProbeRun::Resolved, &probe);
  }

  // Tries the resolved addresses in turn until one takes the connect under way.
  void ConnectNext(Probe& probe) {
    while (!probe.addresses.empty()) {
      const sockaddr_storage address = probe.addresses.back();
      probe.addresses.pop_back();
      const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        probe.connectFailure = ErrorText(errno);
        continue;
      }
      const socklen_t length =
          address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
          errno == EINPROGRESS) {
        probe.fd = fd;
        probe.stage = Stage::Connecting;
        return;
      }
      probe.connectFailure = ErrorText(errno);
      close(fd);
    }
    Fail(probe, probe.connectFailure.empty() ? "the name has no address" : probe.connectFailure);
  }

  void Connected(Probe& probe) {
    if (probe.board->scheme == NetScheme::Rlogin) {
      Reach(probe);
      return;
    }
    if (probe.board->scheme == NetScheme::Ssh) {
      const ssize_t sent =
          send(probe.fd, SshIdentification.data(), SshIdentification.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        Fail(probe, ErrorText(errno));
        return;
      }
    }
    probe.stage = Stage::Answering;
  }

  void HandleConnecting(Probe& probe) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
      Connected(probe);
      return;
    }
    if (error == EINPROGRESS || error == EALREADY) return;
    close(probe.fd);
    probe.fd = -1;
    probe.connectFailure = ErrorText(error);
    ConnectNext(probe);
  }

  void HandleAnswer(Probe& probe) {
    char buffer[4096];
    const ssize_t got = recv(probe.fd, buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Fail(probe, ErrorText(errno));
      return;
    }
    const bool ssh = probe.board->scheme == NetScheme::Ssh;
    if (got == 0) {
      Fail(probe, ssh && !probe.received.empty() ? "answered without an SSH banner"
                                                 : "closed without answering");
      return;
    }
    if (!ssh) {
      Reach(probe);
      return;
    }
    probe.received.append(buffer, static_cast<std::size_t>(got));
    if (HasSshBanner(probe.received)) {
      Reach(probe);
    } else if (probe.received.size() >= MaxBannerSearch) {
      Fail(probe, "answered without an SSH banner");
    }
  }

  void WaitAndHandle() {
    // What each descriptor belongs to: a resolver socket, or the board at that index.
    struct Owner {
      bool resolver;
      std::size_t index;
    };
    std::vector<pollfd> fds;
    std::vector<Owner> owners;
    for (const auto& [fd, events] : resolverSockets_) {
      fds.push_back({fd, events, 0});
      owners.push_back({true, 0});
    }
    SteadyClock::time_point wake = SteadyClock::time_point::max();
    for (const std::size_t index : active_) {
      const Probe& probe = probes_[index];
      wake = std::min(wake, probe.deadline);
      if (probe.stage == Stage::Connecting || probe.stage == Stage::Answering) {
        fds.push_back(
            {probe.fd, static_cast<short>(probe.stage == Stage::Connecting ? POLLOUT : POLLIN), 0});
        owners.push_back({false, index});
      }
    }
    const SteadyClock::time_point now = SteadyClock::now();
    timeval resolverWait{};
    if (ares_timeout(channel_, nullptr, &resolverWait) != nullptr) {
      wake = std::min(wake, now + std::chrono::seconds(resolverWait.tv_sec) +
                                std::chrono::microseconds(resolverWait.tv_usec));
    }
    int waitMs = -1;
    if (wake != SteadyClock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    const int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll: " + ErrorText(errno));

    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      const short revents = fds[i].revents;
      if (revents == 0) continue;
      const int fd = fds[i].fd;
      if (owners[i].resolver) {
        // A callback of an earlier socket may have closed this one.
        if (!resolverSockets_.contains(fd)) continue;
        const bool readable = revents & (POLLIN | POLLERR | POLLHUP);
        const bool writable = revents & (POLLOUT | POLLERR | POLLHUP);
        ares_process_fd(channel_, readable ? fd : ARES_SOCKET_BAD, writable ? fd : ARES_SOCKET_BAD);
        continue;
      }
      Probe& probe = probes_[owners[i].index];
      if (probe.fd != fd) continue;  // this board moved on in the meantime
      if (probe.stage == Stage::Connecting) {
        HandleConnecting(probe);
      } else if (probe.stage == Stage::Answering) {
        HandleAnswer(probe);
      }
    }
    ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // the resolver's own timeouts
  }

  void TimeOut() {
    const SteadyClock::time_point now = SteadyClock::now();
    for (const std::size_t index : active_) {
      Probe& probe = probes_[index];
      if (probe.stage == Stage::Done || probe.deadline > now) continue;
      switch (probe.stage) {
        case Stage::Resolving:
          Fail(probe, "timed out resolving the name");
          break;
        case Stage::Connecting:
          Fail(probe, "timed out connecting");
          break;
        case Stage::Answering:
          Fail(probe, probe.board->scheme == NetScheme::Ssh && !probe.received.empty()
                          ? "no SSH banner within the timeout"
                          : "connected, but no answer within the timeout");
          break;
        default:
          break;
      }
    }
  }

  void Reach(Probe& probe) {
    probe.result.reached = true;
    ++reached_;
    Finish(probe);
  }

  void Fail(Probe& probe, std::string reason) {
    probe.result.reached = false;
    probe.result.reason = std::move(reason);
    Finish(probe);
  }

  void Finish(Probe& probe) {
    Release(probe);
    probe.stage = Stage::Done;
    probe.result.tried = std::chrono::system_clock::now();
    ++done_;
    if (progress_) progress_(done_, reached_);
  }

  // The connection closed at once, the addresses given back.
  static void Release(Probe& probe) {
    if (probe.fd >= 0) close(probe.fd);
    probe.fd = -1;
    probe.addresses.clear();
    probe.received.clear();
  }

  // Boards that are done leave the active list.
  void Forget() {
    std::erase_if(active_,
                  [this](std::size_t index) { return probes_[index].stage == Stage::Done; });
  }

  const ProbeSettings& settings_;
  const ProbeProgress& progress_;
  std::vector<Probe> probes_;
  std::vector<std::size_t> active_;
  std::map<int, short> resolverSockets_;
  ares_channel channel_ = nullptr;
  std::size_t done_ = 0;
  std::size_t reached_ = 0;
};

}  // namespace

std::vector<ProbeResult> ProbeBoards(std::span<const NetAddress> boards,
                                     const ProbeSettings& settings, const ProbeProgress& progress) {
  if (boards.empty()) return {};
  ProbeRun run(boards, settings, progress);
  return run.Run();
}
