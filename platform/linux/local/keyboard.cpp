// Reading the terminal without blocking: a read only after a poll (the wait's or its own) saw
// bytes.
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

bool LinuxKeyboard::ReadOnce() {
  std::uint8_t buffer[256];
  ssize_t n;
  while ((n = ::read(fd_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (n < 0 && errno == EAGAIN) return true;
  if (n <= 0) {  // end of file or EIO: the terminal is gone
    HungUp();
    return true;
  }
  Feed(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)));
  return static_cast<std::size_t>(n) < sizeof buffer;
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
    if (ReadOnce()) return;
  }
}

void LinuxKeyboard::ReadReady() {
  // The terminal blocks in a read with nothing there: only the first read goes without a poll.
  if (fd_ >= 0 && !ReadOnce()) ReadAvailable();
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
    // A held ESC is looked for afresh: its gap is judged on what has come since.
    if (!looked_ || decoder_.Pending()) ReadAvailable();
    CheckEscapeGap();
  }
  return decoder_.HasKey();
}

std::uint8_t LinuxKeyboard::ReadKey() {
  if (!KeyPressed()) return 0;
  return decoder_.TakeKey();
}
