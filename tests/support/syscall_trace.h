// A running program's system calls between two marks, as strace sees them: attached to the
// process at the first mark, detached at the second, the calls one per line. And the wakes
// of a program's wait found in such a trace. Holds the strace process and its output file.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class SyscallTrace {
 public:
  // Whether strace is installed and may attach to a process it did not start.
  static bool Available();

  SyscallTrace();
  ~SyscallTrace();  // a trace still attached is ended
  SyscallTrace(const SyscallTrace&) = delete;
  SyscallTrace& operator=(const SyscallTrace&) = delete;

  // Returns once strace traces the process.
  ::testing::AssertionResult Attach(pid_t pid);
  // Lets the process go and returns what it called meanwhile, one call a line.
  std::vector<std::string> Detach();

 private:
  pid_t strace_ = -1;
  int said_ = -1;  // what strace says on its standard error
  std::filesystem::path output_;
};

// The process sleeps in poll(): it has done all it had to do with what it was given.
bool SleepsInPoll(pid_t pid);
// How many threads the process runs.
int ThreadsOf(pid_t pid);

// The calls of each wake of a wait on fd that the descriptor's bytes ended: from the poll that
// said it had them up to the next poll on it, left out. Wakes at the wait's deadline are no
// such wake and are left out, with everything done in them.
std::vector<std::vector<std::string>> WakesForBytes(const std::vector<std::string>& calls, int fd);
