// fork and execvp into a process group of the shell's own that the terminal puts in front,
// a close-on-exec pipe that tells whether the program started, and a pidfd for the wait.
#include "platform/linux/host/processes.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

std::string CommandInterpreter(std::string_view comspec, const std::optional<std::string>& shell) {
  if (!comspec.empty()) return std::string(comspec);
  if (shell && !shell->empty()) return *shell;
  return "/bin/sh";
}

LinuxProcesses::LinuxProcesses(
    std::function<std::optional<std::string>(const std::string&)> environment, Terminal terminal)
    : environment_(std::move(environment)), terminal_(std::move(terminal)) {}

namespace {

void BlockTtou(sigset_t& previous) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
}

// The terminal's foreground job from a process that may not be in front: SIGTTOU would
// stop it instead.
bool PutInFront(int terminalFd, pid_t group) {
  sigset_t previous;
  BlockTtou(previous);
  int result;
  do result = tcsetpgrp(terminalFd, group);
  while (result != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result == 0;
}

[[noreturn]] void Fail(int statusFd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(statusFd, &error, sizeof error);
  _exit(127);
}

// The door's own controlling terminal, on which the door's job is in front.
bool DoorsTerminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

// The shell is a job of its own in front of the terminal: Ctrl+C, Ctrl+\ and Ctrl+Z reach
// it and not the door, whose handlers stay as they are and only note what is sent to them.
// On a terminal that is not the door's (a pseudo-terminal of its own), the shell leads a
// session of its own with that terminal as its controlling one.
[[noreturn]] void RunChild(const std::string& program, int terminalFd, bool doorsTerminal,
                           int statusFd) {
  if (doorsTerminal) {
    if (setpgid(0, 0) != 0 || !PutInFront(terminalFd, getpid())) Fail(statusFd);
  } else if (setsid() >= 0) {
    (void)ioctl(terminalFd, TIOCSCTTY, 0);  // without it the shell still runs, without jobs
  }
  for (int fd = 0; fd <= 2; ++fd)
    if (terminalFd != fd && dup2(terminalFd, fd) < 0) Fail(statusFd);
  // The caller's line and the door's own descriptors are not the shell's.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    signal(number, SIG_DFL);  // ignored dispositions would survive exec
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execvp(program.c_str(), argv);
  Fail(statusFd);
}

// The shell's job gets what a terminal's hang-up gives it (and SIGCONT, so that a stopped
// job hears it); one that ignores it, or has not gone within the grace, is killed.
void HangUp(pid_t child, int exited) {
  (void)kill(-child, SIGHUP);
  (void)kill(-child, SIGCONT);
  pollfd gone{exited, POLLIN, 0};
  int result;
  do result = ::poll(&gone, exited >= 0 ? 1 : 0, ShellHangUpGraceMs);
  while (result < 0 && errno == EINTR);
  if (result <= 0) (void)kill(-child, SIGKILL);
  (void)kill(child, SIGKILL);  // the shell itself, should it have left its group
}

void Reap(pid_t child) {
  int ignored;
  while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool LinuxProcesses::RunCommandInterpreter(std::string_view comspec,
                                           const std::function<bool()>& visitGoesOn) {
  // With no sysop's terminal the shell would sit on whatever the door's input is, which can
  // be the caller's line: a shell for the caller. There is nothing to drop to.
  const int terminalFd = terminal_.fd ? terminal_.fd() : -1;
  if (terminalFd < 0) return false;
  const std::string program = CommandInterpreter(comspec, environment_("SHELL"));

  const bool doorsTerminal = DoorsTerminal(terminalFd);

  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return false;
  if (terminal_.giveBack) terminal_.giveBack();
  const pid_t child = fork();
  if (child == 0) RunChild(program, terminalFd, doorsTerminal, status[1]);
  ::close(status[1]);
  bool started = false;
  if (child > 0) {
    int error = 0;
    ssize_t n;
    do n = ::read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    started = n == 0;  // the pipe closed on exec: the program runs
    const int exited = started && terminal_.waitUntilReadable
                           ? static_cast<int>(syscall(SYS_pidfd_open, child, 0))
                           : -1;
    // readable once the shell has ended
    if (exited >= 0 && !terminal_.waitUntilReadable(exited, visitGoesOn)) HangUp(child, exited);
    if (exited >= 0) ::close(exited);
    Reap(child);
  }
  ::close(status[0]);
  if (doorsTerminal) PutInFront(terminalFd, getpgrp());
  if (terminal_.takeBack) terminal_.takeBack();
  return started;
}
