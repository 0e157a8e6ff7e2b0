// openpty for a console's shell, both ends close-on-exec and the door's end non-blocking.
#include "platform/linux/console/shell.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {
winsize SizeOf(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return size;
}
}  // namespace

int ConsoleShellTerminal::Open(int rows, int columns) {
  Close();
  winsize size = SizeOf(rows, columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    master_ = slave_ = -1;
    return -1;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return slave_;
}

void ConsoleShellTerminal::Close() {
  if (master_ >= 0) ::close(master_);  // the shell's terminal hangs up
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

bool ConsoleShellTerminal::Read(std::string& into) {
  if (master_ < 0) return false;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: every descriptor of the shell's side is closed; only the door's own is left.
    return n < 0 && errno == EAGAIN;
  }
}

void ConsoleShellTerminal::Write(std::string_view bytes) {
  while (master_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a shell that does not read loses what it was typed
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ConsoleShellTerminal::Resize(int rows, int columns) {
  if (master_ < 0) return;
  const winsize size = SizeOf(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);
}
