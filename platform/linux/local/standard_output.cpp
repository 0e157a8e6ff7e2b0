// Console output through the BIOS teletype, or code page 437 converted for standard error.
#include "platform/linux/local/standard_output.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/linux/vt/cp437.h"
#include "platform/pc/teletype.h"

namespace {

// Two descriptors on one file, terminal or pipe.
bool SameFile(int a, int b) {
  struct stat first {
  }, second{};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // a descriptor someone made non-blocking: wait, do not spin
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 1000) >= 0) continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAllWithin(int fd, std::string_view bytes, int milliseconds) {
  if (fd < 0) return false;
  // Pieces no larger than a pipe writes whole once it has room: poll says when, so no write
  // below blocks for long.
  constexpr std::size_t Piece = 512;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd writable{fd, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (writable.revents & POLLOUT) == 0) return false;
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), Piece));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

LinuxConsole::LinuxConsole(TextScreen& screen, std::function<bool()> live,
                           std::function<void()> flush, int headlessFd)
    : screen_(screen), live_(std::move(live)), flush_(std::move(flush)), headlessFd_(headlessFd) {}

void LinuxConsole::WriteStandardOutput(std::string_view bytes) {
  if (live_ && live_()) {
    WriteTeletype(screen_, bytes);
    if (flush_) flush_();  // a message before an exit must be seen, not left in memory
    return;
  }
  if (headlessFd_ < 0) return;
  std::string text = Cp437TextToUtf8(bytes.substr(0, LongestHeadlessMessage));
  if (bytes.size() > LongestHeadlessMessage) text += "...\r\n";
  if (!WriteAllWithin(headlessFd_, text, HeadlessMessageMs)) headlessFd_ = -1;
}

void LinuxConsole::WriteStartupError(std::string_view bytes) {
  if (!mayBeCallers_ || !mayBeCallers_()) {
    WriteStandardOutput(bytes);
    return;
  }
  // A painted screen, or UTF-8, would reach such a host's caller as noise.
  const std::string_view cut = bytes.substr(0, LongestHeadlessMessage);
  if (!SameFile(STDERR_FILENO, STDOUT_FILENO) && !SameFile(STDERR_FILENO, STDIN_FILENO))
    (void)WriteAllWithin(STDERR_FILENO, Cp437TextToUtf8(cut), HeadlessMessageMs);
  else
    (void)WriteAllWithin(STDOUT_FILENO, cut, HeadlessMessageMs);
}
