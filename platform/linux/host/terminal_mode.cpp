// termios for a terminal the door runs on.
#include "platform/linux/host/terminal_mode.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// For an abort (an uncaught exception, a failed assertion), which unwinds nothing: the
// terminal in raw mode and its settings, given back by the handler before the process dies.
struct AbortRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios settings{};
};
AbortRestore OnAbort;

void RestoreBeforeAbort(int) {
  if (OnAbort.armed != 0) {
    static const char plain[] = "\x1b[0m\x1b[?7h\x1b[?25h\r\n";
    [[maybe_unused]] const ssize_t n = ::write(OnAbort.fd, plain, sizeof plain - 1);
    tcsetattr(OnAbort.fd, TCSANOW, &OnAbort.settings);
  }
  std::raise(SIGABRT);  // the default action again, thanks to SA_RESETHAND
}

void ArmAbortRestore(int fd, const termios& settings) {
  OnAbort.armed = 0;
  OnAbort.fd = fd;
  OnAbort.settings = settings;
  OnAbort.armed = 1;
  struct sigaction action {};
  action.sa_handler = RestoreBeforeAbort;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGABRT, &action, nullptr);
}

int SetAttributes(int fd, const termios& settings) {
  // A shell that died badly may leave the door outside the terminal's foreground group;
  // SIGTTOU would then stop the door instead of letting it give the terminal back.
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  int result;
  do result = tcsetattr(fd, TCSADRAIN, &settings);
  while (result != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

}  // namespace

TerminalMode::TerminalMode(int fd) : fd_(fd) {
  saved_ = fd_ >= 0 && tcgetattr(fd_, &original_) == 0;
}

bool TerminalMode::EnterRaw() {
  if (!saved_) return false;
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // reads follow a poll that saw bytes, so they never wait
  raw.c_cc[VTIME] = 0;
  if (SetAttributes(fd_, raw) != 0) return false;
  ArmAbortRestore(fd_, original_);
  return true;
}

void TerminalMode::Restore() {
  if (!saved_) return;
  OnAbort.armed = 0;
  (void)SetAttributes(fd_, original_);
}
