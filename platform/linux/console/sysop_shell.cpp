// The sysop's shell on the console's pseudo-terminal or the sysop's terminal.
#include "platform/linux/console/sysop_shell.h"

#include <chrono>
#include <vector>

namespace {

// The shell's end in the wait: its pidfd turns readable.
struct ShellInWait final : WaitParticipant {
  explicit ShellInWait(int exited) : fd(exited) {}
  void WaitsFor(std::vector<WaitFor>& into) override {
    into.push_back({.fd = fd, .readable = true});
  }
  // The arrival is not looked at, because this participant asks for one descriptor only.
  void Arrived(const WaitArrival&) override { ended = true; }
  int fd;
  bool ended = false;
};

}  // namespace

// The hooks capture this, so the SysopShell must outlive the Terminal returned here.
LinuxProcesses::Terminal SysopShell::Hooks() {
  return {[this] { return ShellTerminal(); }, [this] { HandOver(); }, [this] { TakeBack(); },
          [this](int exitedFd, const std::function<bool()>& visitGoesOn) {
            return WaitForShell(exitedFd, visitGoesOn);
          }};
}

int SysopShell::ShellTerminal() {
  if (console_.Attached() && (keys_.LastFromConsole() || !terminal_.Live())) {
    const int fd = console_.OpenShellTerminal();
    // Without a pseudo-terminal this stays false, and the shell falls back to the sysop's
    // terminal. HandOver, TakeBack and WaitForShell go by the same flag.
    onConsole_ = fd >= 0;
    if (onConsole_) return fd;
  }
  return terminal_.ShellFd();
}

void SysopShell::HandOver() {
  if (!onConsole_) terminal_.HandToShell();
}

void SysopShell::TakeBack() {
  if (onConsole_) {
    onConsole_ = false;
    console_.CloseShellTerminal();
    return;
  }
  terminal_.TakeFromShell();
}

bool SysopShell::WaitForShell(int exitedFd, const std::function<bool()>& visitGoesOn) {
  ShellInWait shell{exitedFd};
  wait_.Join(shell);
  // The hour only limits a single idle wait; the conditions are tested again after each one. A
  // lost console matters only to a shell running on it.
  while (!shell.ended && visitGoesOn() && (!onConsole_ || console_.Attached()))
    clock_.IdleUntil(clock_.Monotonic() + std::chrono::hours(1));
  // The participant is a local object, so it must leave the wait before this returns.
  wait_.Leave(shell);
  return shell.ended;
}
