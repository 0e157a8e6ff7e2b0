// Where the sysop's shell runs and how the door waits for it: on a console's own
// pseudo-terminal when Alt+D came from the console or the door has no terminal, else on the
// sysop's terminal, handed over and taken back. Holds which of the two the shell has.
#pragma once

#include <functional>

#include "platform/clock.h"
#include "platform/linux/console/local_keyboards.h"
#include "platform/linux/console/socket.h"
#include "platform/linux/host/processes.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/local/sysop_terminal.h"

class SysopShell {
 public:
  SysopShell(SysopTerminal& terminal, ConsoleSocket& console, LocalKeyboards& keys, WaitLoop& wait,
             Clock& clock)
      : terminal_(terminal), console_(console), keys_(keys), wait_(wait), clock_(clock) {}

  // What the shell's runner asks of the machine around the shell.
  LinuxProcesses::Terminal Hooks();

 private:
  int ShellTerminal();
  void HandOver();
  void TakeBack();
  // The door's wait while the shell runs: the caller's lines are served (what the caller
  // types collects in the receive ring) until the shell's pidfd says it has ended, the visit
  // is over (hang-up, SIGHUP, SIGTERM), or the console whose terminal the shell has is gone.
  bool WaitForShell(int exitedFd, const std::function<bool()>& visitGoesOn);

  SysopTerminal& terminal_;
  ConsoleSocket& console_;
  LocalKeyboards& keys_;
  WaitLoop& wait_;
  Clock& clock_;
  bool onConsole_ = false;  // a shell runs on the console's pseudo-terminal
};
