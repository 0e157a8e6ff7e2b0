// What a program the tests started writes to a pipe or socket, read until it closes that end
// or the time is up.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

inline void ReadUntilClosed(int fd, std::string& text,
                            std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}
