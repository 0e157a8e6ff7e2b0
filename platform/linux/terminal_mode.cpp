// termios for the sysop's terminal.
#include "platform/linux/terminal_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor that is closed, or is a pipe or regular file, counts as a different device.
bool SameDevice(const struct stat& terminal, int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == terminal.st_rdev;
}

// TCSADRAIN waits until output already written has gone out, and a signal can interrupt that wait,
// so EINTR tries again; other errors are returned.
int SetAttributes(int fd, const termios& settings) {
  int result;
  do result = tcsetattr(fd, TCSADRAIN, &settings);
  while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

int OpenLocalTerminal(bool callerOnStandardIo) {
  // Fails when the process has no controlling terminal; O_CLOEXEC keeps this descriptor out of
  // programs started by exec.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat terminal {};
  bool usable = isatty(fd) == 1 && fstat(fd, &terminal) == 0;
  if (usable && callerOnStandardIo)
    usable = !SameDevice(terminal, STDIN_FILENO) && !SameDevice(terminal, STDOUT_FILENO);
  // A door started in the background must not take the terminal from the job in front.
  if (usable) usable = tcgetpgrp(fd) == getpgrp();
  if (!usable) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// With fd -1 or a failed tcgetattr, saved_ stays false, so EnterRaw reports false and Restore does
// nothing.
TerminalMode::TerminalMode(int fd) : fd_(fd) {
  saved_ = fd_ >= 0 && tcgetattr(fd_, &original_) == 0;
}

bool TerminalMode::EnterRaw() {
  if (!saved_) return false;
  // Working on a copy keeps original_ intact for Restore and lets EnterRaw be repeated.
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG, Ctrl+C arrives as byte 3 instead of raising SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // reads follow a poll that saw bytes, so they never wait
  raw.c_cc[VTIME] = 0;
  return SetAttributes(fd_, raw) == 0;
}

void TerminalMode::Restore() {
  if (saved_) (void)SetAttributes(fd_, original_);
}
