// The sysop's drop to a shell: the command interpreter run on the sysop's terminal, which is
// given back in its normal mode meanwhile.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/processes.h"

// COMSPEC when set and not empty, else SHELL when set and not empty, else /bin/sh.
std::string CommandInterpreter(std::string_view comspec, const std::optional<std::string>& shell);

class LinuxProcesses final : public Processes {
 public:
  struct Terminal {
    std::function<int()> fd;         // the sysop's terminal, -1 when headless
    std::function<void()> giveBack;  // normal mode, plain colours, cursor shown
    std::function<void()> takeBack;  // raw mode and a full repaint
  };
  LinuxProcesses(std::function<std::optional<std::string>(const std::string&)> environment,
                 Terminal terminal);
  bool RunCommandInterpreter(std::string_view comspec) override;

 private:
  std::function<std::optional<std::string>(const std::string&)> environment_;
  Terminal terminal_;
};
