// strace attached to a running process and its output read back; what /proc says a process
// is doing; and the wakes of a wait picked out of the calls.
#include "tests/support/syscall_trace.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* Strace = "/usr/bin/strace";
constexpr auto Patience = std::chrono::seconds(20);

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where a finished call's result begins: strace pads short calls before the " = ".
std::size_t ResultOf(const std::string& call) { return call.rfind(" = "); }

bool IsWaitPoll(const std::string& call, const std::string& fdField) {
  if (!call.starts_with("poll(") && !call.starts_with("ppoll(")) return false;
  return call.substr(0, ResultOf(call)).find(fdField) != std::string::npos;
}

// The poll's result names the descriptor with bytes to read.
bool SaidReadable(const std::string& call, const std::string& fdField) {
  const std::size_t result = ResultOf(call);
  if (result == std::string::npos) return false;  // still waiting when the trace ended
  const std::size_t at = call.find(fdField + " revents=", result);
  return at != std::string::npos && call.find("POLLIN", at) < call.find('}', at);
}

}  // namespace

bool SyscallTrace::Available() {
  if (::access(Strace, X_OK) != 0) return false;
  // Yama lets only root trace a process that is not its child, or nobody at all at 3.
  std::ifstream yama("/proc/sys/kernel/yama/ptrace_scope");
  int scope = 0;
  if (!(yama >> scope)) return true;
  return scope == 0 || (scope < 3 && geteuid() == 0);
}

SyscallTrace::SyscallTrace() {
  static int traces = 0;
  output_ = std::filesystem::temp_directory_path() /
            ("skarnvik-trace-" + std::to_string(getpid()) + "-" + std::to_string(++traces));
}

SyscallTrace::~SyscallTrace() {
  if (strace_ > 0) (void)Detach();
  std::error_code ignored;
  std::filesystem::remove(output_, ignored);
}

::testing::AssertionResult SyscallTrace::Attach(pid_t pid) {
  const std::string target = std::to_string(pid), file = output_.string();
  int said[2];
  if (pipe2(said, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe";
  strace_ = fork();
  if (strace_ == 0) {
    dup2(said[1], STDERR_FILENO);
    execl(Strace, Strace, "-o", file.c_str(), "-p", target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(said[1]);
  said_ = said[0];
  if (strace_ < 0) return ::testing::AssertionFailure() << "no strace process";
  // strace says so once it has stopped the process: from then on no call goes untraced.
  const auto until = std::chrono::steady_clock::now() + Patience;
  std::string told;
  while (told.find("attached") == std::string::npos) {
    pollfd ready{said_, POLLIN, 0};
    char buffer[256];
    const ssize_t n = ::poll(&ready, 1, 100) == 1 ? ::read(said_, buffer, sizeof buffer) : -1;
    if (n == 0) return ::testing::AssertionFailure() << "strace could not attach: " << told;
    if (n > 0) told.append(buffer, static_cast<std::size_t>(n));
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "strace never traced " << pid;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> SyscallTrace::Detach() {
  std::vector<std::string> calls;
  if (strace_ <= 0) return calls;
  ::kill(strace_, SIGINT);  // strace lets the process go on and writes out what it has
  waitpid(strace_, nullptr, 0);
  strace_ = -1;
  ::close(said_);
  said_ = -1;
  std::ifstream in(output_);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) calls.push_back(line);
  return calls;
}

bool SleepsInPoll(pid_t pid) {
  std::istringstream stat(ProcFile(pid, "stat"));
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  if (field != "S") return false;
  std::istringstream syscall(ProcFile(pid, "syscall"));
  long number = -1;
  if (!(syscall >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

int ThreadsOf(pid_t pid) {
  int threads = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    (void)entry;
    ++threads;
  }
  return threads;
}

std::vector<std::vector<std::string>> WakesForBytes(const std::vector<std::string>& calls, int fd) {
  const std::string fdField = "{fd=" + std::to_string(fd) + ",";
  std::vector<std::vector<std::string>> wakes;
  bool inWake = false;
  for (const std::string& call : calls) {
    if (IsWaitPoll(call, fdField)) {
      inWake = SaidReadable(call, fdField);
      if (inWake) wakes.emplace_back();
    }
    if (inWake) wakes.back().push_back(call);
  }
  return wakes;
}
