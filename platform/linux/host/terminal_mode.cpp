// termios for the sysop's terminal.
#include "platform/linux/host/terminal_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/linux/host/descriptors.h"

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

bool SameDevice(const struct stat& terminal, int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == terminal.st_rdev;
}

// /dev/tty's own device number is not the terminal's, so a descriptor on the controlling
// terminal is recognised by the session it controls.
bool IsControllingTerminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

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

bool TerminalIsCallers(int fd) {
  struct stat terminal {};
  if (fstat(fd, &terminal) != 0) return false;
  return SameDevice(terminal, STDIN_FILENO) || SameDevice(terminal, STDOUT_FILENO) ||
         IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO);
}

int OpenLocalTerminal(bool callerOnStandardIo) {
  const int fd = AboveHostDescriptors(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (fd < 0) return -1;
  bool usable = isatty(fd) == 1;
  if (usable && callerOnStandardIo) usable = !TerminalIsCallers(fd);
  // A door started in the background must not take the terminal from the job in front.
  if (usable) usable = tcgetpgrp(fd) == getpgrp();
  if (!usable) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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
