// Reading the terminal without blocking: poll first, then read what is there.
#include "platform/linux/local/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

LinuxKeyboard::LinuxKeyboard(int fd, std::function<std::chrono::milliseconds()> monotonic,
                             std::function<void()> onHangup)
    : fd_(fd), monotonic_(std::move(monotonic)), onHangup_(std::move(onHangup)) {}

void LinuxKeyboard::HungUp() {
  fd_ = -1;  // the machine owns the descriptor; it is only no longer read
  if (onHangup_) onHangup_();
}

void LinuxKeyboard::ReadAvailable() {
  while (fd_ >= 0) {
    pollfd ready{fd_, POLLIN, 0};
    const int r = ::poll(&ready, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if ((ready.revents & POLLIN) == 0) {
      HungUp();  // POLLHUP, POLLERR or POLLNVAL with nothing left to read
      return;
    }
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // end of file or EIO: the terminal is gone
      HungUp();
      return;
    }
    Feed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)));
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

void LinuxKeyboard::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  for (char byte : bytes) decoder_.Feed(static_cast<std::uint8_t>(byte));
  lastByte_ = monotonic_();
}

void LinuxKeyboard::CheckEscapeGap() {
  if (decoder_.Pending() && monotonic_() - lastByte_ >= EscapeGap) decoder_.Timeout();
}

std::optional<Deadline> LinuxKeyboard::EscapeDeadline() const {
  if (!decoder_.Pending()) return std::nullopt;
  return lastByte_ + EscapeGap;
}

bool LinuxKeyboard::KeyPressed() {
  if (!decoder_.HasKey()) {
    ReadAvailable();
    CheckEscapeGap();
  }
  return decoder_.HasKey();
}

std::uint8_t LinuxKeyboard::ReadKey() {
  if (!KeyPressed()) return 0;
  return decoder_.TakeKey();
}
