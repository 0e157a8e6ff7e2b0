// strace attached to a running process and its output read back; what /proc says a process
// is doing; and the wakes of a wait picked out of the calls.
#include "tests/support/syscall_trace.h"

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

pid_t TracerOf(pid_t pid) {
  const std::string status = ProcFile(pid, "status");
  const std::size_t at = status.find("TracerPid:");
  if (at == std::string::npos) return -1;
  return static_cast<pid_t>(std::stol(status.substr(at + 10)));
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
  strace_ = fork();
  if (strace_ == 0) {
    execl(Strace, Strace, "-qq", "-o", file.c_str(), "-p", target.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (strace_ < 0) return ::testing::AssertionFailure() << "no strace process";
  const auto until = std::chrono::steady_clock::now() + Patience;
  while (TracerOf(pid) != strace_) {
    if (waitpid(strace_, nullptr, WNOHANG) == strace_) {
      strace_ = -1;
      return ::testing::AssertionFailure() << "strace could not attach to " << pid;
    }
    if (std::chrono::steady_clock::now() > until)
      return ::testing::AssertionFailure() << "strace never traced " << pid;
    ::poll(nullptr, 0, 5);
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> SyscallTrace::Detach() {
  std::vector<std::string> calls;
  if (strace_ <= 0) return calls;
  ::kill(strace_, SIGINT);  // strace lets the process go on and writes out what it has
  waitpid(strace_, nullptr, 0);
  strace_ = -1;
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
