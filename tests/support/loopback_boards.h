// Boards on 127.0.0.1 for the board checks: listeners that answer as a telnet BBS, as an ssh
// server, late, or not at all, ports that refuse, and a name server that knows a few names.
// One thread serves them all with poll(). Header only: the tests and the benchmark share it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

enum class BoardManner {
  Telnet,     // telnet negotiation and a line of text, after the answer delay
  SshBanner,  // an ssh server's version line, after the answer delay
  Silent,     // accepts and says nothing
  Late,       // answers, but only after the late delay
  Refusing,   // a port bound but not listening: connecting is refused
};

inline constexpr std::string_view TelnetGreeting = "\xff\xfb\x01\xff\xfb\x03Welcome to the BBS\r\n";
inline constexpr std::string_view SshGreeting = "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n";

namespace loopback {

inline sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

inline int BoundSocket(int type) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address = Loopback(0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind a loopback socket");
  return fd;
}

inline std::uint16_t PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace loopback

class LoopbackBoards {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoopbackBoards(std::chrono::milliseconds answerDelay = {},
                          std::chrono::milliseconds lateDelay = std::chrono::milliseconds(2000))
      : answerDelay_(answerDelay), lateDelay_(lateDelay) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  }
  ~LoopbackBoards() {
    if (thread_.joinable()) {
      (void)!::write(wake_[1], "x", 1);
      thread_.join();
    }
    for (const Listener& listener : listeners_) ::close(listener.fd);
    for (const Connection& connection : connections_) ::close(connection.fd);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  LoopbackBoards(const LoopbackBoards&) = delete;
  LoopbackBoards& operator=(const LoopbackBoards&) = delete;

  // Before Start: a new board; its port.
  std::uint16_t Add(BoardManner manner) {
    const int fd = loopback::BoundSocket(SOCK_STREAM);
    if (manner != BoardManner::Refusing && ::listen(fd, 64) != 0)
      throw std::runtime_error("cannot listen");
    listeners_.push_back({fd, manner, loopback::PortOf(fd)});
    return listeners_.back().port;
  }

  void Start() {
    thread_ = std::thread([this] { Serve(); });
  }

  // Waits (at most the patience) until every connection made has been closed by its client.
  bool WaitAllClosed(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [this] { return open_ == 0; });
  }
  // What the clients of a port sent, one text per closed connection.
  std::vector<std::string> Received(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    return received_[port];
  }
  std::size_t Accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  std::size_t MostOpenAtOnce() {
    std::lock_guard lock(mutex_);
    return mostOpen_;
  }

 private:
  struct Listener {
    int fd;
    BoardManner manner;
    std::uint16_t port;
  };
  struct Connection {
    int fd;
    std::uint16_t port;
    std::string_view answer;
    Clock::time_point answerAt;
    bool answered;
    std::string received;
  };

  void Serve() {
    while (true) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      for (const Connection& c : connections_) fds.push_back({c.fd, POLLIN, 0});
      for (const Listener& l : listeners_) {
        if (l.manner != BoardManner::Refusing) fds.push_back({l.fd, POLLIN, 0});
      }
      Clock::time_point wake = Clock::time_point::max();
      for (const Connection& c : connections_) {
        if (!c.answered && !c.answer.empty()) wake = std::min(wake, c.answerAt);
      }
      int waitMs = -1;
      if (wake != Clock::time_point::max()) {
        waitMs = static_cast<int>(std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
      }
      if (::poll(fds.data(), fds.size(), waitMs) < 0) continue;
      if (fds[0].revents) return;
      SweepClosed();
      AnswerDue();
      std::size_t at = 1 + connections_.size();
      for (const Listener& l : listeners_) {
        if (l.manner == BoardManner::Refusing) continue;
        if (fds[at++].revents & POLLIN) AcceptAll(l);
      }
    }
  }

  // Reads what clients sent; a connection its client closed is counted out. Done before
  // every accept, so that a client's close is seen before its next connection.
  void SweepClosed() {
    for (std::size_t i = 0; i < connections_.size();) {
      Connection& c = connections_[i];
      char buffer[1024];
      bool closed = false;
      while (true) {
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          c.received.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
      if (!closed) {
        ++i;
        continue;
      }
      ::close(c.fd);
      {
        std::lock_guard lock(mutex_);
        received_[c.port].push_back(std::move(c.received));
        --open_;
      }
      changed_.notify_all();
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  void AnswerDue() {
    const Clock::time_point now = Clock::now();
    for (Connection& c : connections_) {
      if (c.answered || c.answer.empty() || c.answerAt > now) continue;
      c.answered = true;
      (void)!::send(c.fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
    }
  }

  void AcceptAll(const Listener& l) {
    while (true) {
      const int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      SweepClosed();
      std::string_view answer;
      std::chrono::milliseconds delay = answerDelay_;
      switch (l.manner) {
        case BoardManner::Telnet:
          answer = TelnetGreeting;
          break;
        case BoardManner::SshBanner:
          answer = SshGreeting;
          break;
        case BoardManner::Late:
          answer = TelnetGreeting;
          delay = lateDelay_;
          break;
        default:
          break;
      }
      connections_.push_back({fd, l.port, answer, Clock::now() + delay, false, {}});
      {
        std::lock_guard lock(mutex_);
        ++accepted_;
        ++open_;
        mostOpen_ = std::max(mostOpen_, open_);
      }
      AnswerDue();
    }
  }

  std::chrono::milliseconds answerDelay_;
  std::chrono::milliseconds lateDelay_;
  std::vector<Listener> listeners_;
  std::vector<Connection> connections_;  // the serving thread's own
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint16_t, std::vector<std::string>> received_;
  std::size_t accepted_ = 0;
  std::size_t open_ = 0;
  std::size_t mostOpen_ = 0;
};

// A name server on 127.0.0.1 (UDP) that answers A queries for the names it was given with
// 127.0.0.1, any other query of those names with no records, names under "gone." with "no
// such name", and says nothing to the rest, as an unreachable server would.
class LoopbackNameServer {
 public:
  explicit LoopbackNameServer(std::vector<std::string> names) : names_(std::move(names)) {
    fd_ = loopback::BoundSocket(SOCK_DGRAM);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackNameServer() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  std::string Address() const { return "127.0.0.1:" + std::to_string(loopback::PortOf(fd_)); }

 private:
  void Serve() {
    while (true) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents) return;
      std::uint8_t query[512];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got =
          ::recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 17) continue;
      std::string reply = Answer({query, static_cast<std::size_t>(got)});
      if (!reply.empty())
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 fromLength);
    }
  }

  std::string Answer(std::basic_string_view<std::uint8_t> query) const {
    std::string name;
    std::size_t at = 12;
    while (at < query.size() && query[at] != 0) {
      const std::size_t length = query[at];
      if (at + 1 + length > query.size()) return {};
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(query.data() + at + 1), length);
      at += 1 + length;
    }
    const std::size_t questionEnd = at + 5;  // the root label, type and class
    if (questionEnd > query.size()) return {};
    const bool typeA = query[at + 1] == 0 && query[at + 2] == 1;
    const bool known = std::find(names_.begin(), names_.end(), name) != names_.end();
    const bool gone = name.rfind("gone.", 0) == 0;
    if (!known && !gone) return {};
    std::string reply(reinterpret_cast<const char*>(query.data()), questionEnd);
    reply[2] = static_cast<char>(0x81);                // a response, recursion desired
    reply[3] = static_cast<char>(gone ? 0x83 : 0x80);  // recursion available; NXDOMAIN
    const bool answers = known && typeA;
    reply[4] = 0, reply[5] = 1;                // one question
    reply[6] = 0, reply[7] = answers ? 1 : 0;  // answers
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (answers) {
      static constexpr char Record[] = {'\xc0', 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
      reply.append(Record, sizeof Record);
    }
    return reply;
  }

  std::vector<std::string> names_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};
