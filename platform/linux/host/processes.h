// The sysop's drop to a shell: the command interpreter run on the sysop's terminal as that
// terminal's foreground job, the terminal given back in its normal mode meanwhile, and the
// door's lines kept served while it waits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/processes.h"

// How long a hung-up shell has to go before it is killed.
inline constexpr int ShellHangUpGraceMs = 300;

// COMSPEC when set and not empty, else SHELL when set and not empty, else /bin/sh.
std::string CommandInterpreter(std::string_view comspec, const std::optional<std::string>& shell);

class LinuxProcesses final : public Processes {
 public:
  // What the machine does around the shell: the hand-over of its terminal, and the wait.
  struct Terminal {
    std::function<int()> fd;         // the sysop's terminal, -1 when headless
    std::function<void()> giveBack;  // the renderer stops, the terminal's own settings back
    std::function<void()> takeBack;  // raw mode and a full repaint
    // Runs the door's idle wait (its lines served, nothing drawn, no key read) until the
    // descriptor is readable (true), or until visitGoesOn says no or the shell's terminal
    // is gone (false). Unset: the door blocks until the shell ends.
    std::function<bool(int readyFd, const std::function<bool()>& visitGoesOn)> waitUntilReadable;
  };
  LinuxProcesses(std::function<std::optional<std::string>(const std::string&)> environment,
                 Terminal terminal);
  bool RunCommandInterpreter(std::string_view comspec,
                             const std::function<bool()>& visitGoesOn) override;

 private:
  std::function<std::optional<std::string>(const std::string&)> environment_;
  Terminal terminal_;
};
