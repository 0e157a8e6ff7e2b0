// Forked nodes for the tests of several processes on one registry.
#include "tests/support/registry_nodes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/session.h"
#include "base/stop.h"

Node::Node() {
  wait.Join(files.LockWatch());
  UseMachine(machine);
  const TimeOfDay now = clock.Now();  // the session starts now, as the door's start-up has it
  SessionInfo.SessionStart = {now.hour, now.minute, now.second};
}

pid_t ForkNode(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 0;
  try {
    Node node;
    work();
  } catch (const DoorStopped& stop) {
    code = stop.exitCode == 0 ? 98 : stop.exitCode;
  } catch (...) {
    code = 99;
  }
  _exit(code);
}

int WaitNode(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}
