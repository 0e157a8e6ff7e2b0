// fork and execvp, with a close-on-exec pipe that tells whether the program started.
#include "platform/linux/linux_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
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

[[noreturn]] void RunChild(const std::string& program, int terminalFd, int statusFd) {
  for (int fd = 0; fd <= 2; ++fd)
    if (terminalFd != fd) dup2(terminalFd, fd);
  signal(SIGINT, SIG_DFL);  // ignored dispositions would survive exec
  signal(SIGQUIT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execvp(program.c_str(), argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(statusFd, &error, sizeof error);
  _exit(127);
}

}  // namespace

bool LinuxProcesses::RunCommandInterpreter(std::string_view comspec) {
  // With no sysop's terminal the shell would sit on whatever the door's input is, which can
  // be the caller's line: a shell for the caller. There is nothing to drop to.
  const int terminalFd = terminal_.fd ? terminal_.fd() : -1;
  if (terminalFd < 0) return false;
  const std::string program = CommandInterpreter(comspec, environment_("SHELL"));

  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return false;
  if (terminal_.giveBack) terminal_.giveBack();
  // Ctrl+C and Ctrl+\ in the shell are for the shell; the door waits them out, like system().
  struct sigaction ignore {
  }, previousInt{}, previousQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previousInt);
  sigaction(SIGQUIT, &ignore, &previousQuit);

  const pid_t child = fork();
  if (child == 0) RunChild(program, terminalFd, status[1]);
  ::close(status[1]);
  bool started = false;
  if (child > 0) {
    int error = 0;
    ssize_t n;
    do n = ::read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    started = n == 0;  // the pipe closed on exec: the program runs
    int ignored;
    while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(status[0]);

  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGQUIT, &previousQuit, nullptr);
  if (terminal_.takeBack) terminal_.takeBack();
  return started;
}
