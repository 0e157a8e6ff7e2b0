// A caller that reads a socket as fast as it gives, on a thread of its own, counting what it
// took; it shuts the socket down and closes its end when it goes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class SocketReader {
 public:
  explicit SocketReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~SocketReader() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  SocketReader(const SocketReader&) = delete;
  SocketReader& operator=(const SocketReader&) = delete;
  void WaitFor(std::size_t bytes) {
    while (received_.load() < bytes) std::this_thread::yield();
  }
  std::size_t Received() const { return received_.load(); }

 private:
  void Run() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) return;
      received_ += static_cast<std::size_t>(n);
    }
  }
  int fd_;
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};
