// Real processes on one registry: a forked node runs the door's own code on the Linux file
// layer and clock in the test's directory, at the same time as others or killed with SIGKILL
// in the middle of a rewrite.
#pragma once

#include <sys/types.h>

#include <functional>

#include "platform/linux/host/clock.h"
#include "platform/linux/host/wait_loop.h"
#include "tests/support/fake_machine.h"

// One node of the BBS: the door's code on the real Linux file layer and clock (a node waits
// for another's lock in real time).
struct Node {
  FakeMachine parts;  // nothing but the files and the clock is used
  LinuxFiles files;
  WaitLoop wait;
  LinuxClock clock{wait};
  Machine machine{.ports = parts.bus,
                  .keyboard = parts.keyboard,
                  .screen = parts.screen,
                  .clock = clock,
                  .files = files,
                  .console = parts.console,
                  .host = parts.host,
                  .processes = parts.processes,
                  .modules = parts.modules};
  Node();
};

// Runs work in a child process on a node of its own; the child never returns into the test
// framework. Its exit status: 0 when work returns, the door's stop code (98 for a stop with
// 0), 99 for anything thrown.
pid_t ForkNode(const std::function<void()>& work);
// The child's wait status.
int WaitNode(pid_t pid);
