// Running the command interpreter for the sysop's drop to a shell.
#pragma once

#include <functional>
#include <string_view>

struct Processes {
  virtual ~Processes() = default;
  // Runs the interpreter with an empty command line, the local terminal given back in its
  // normal mode meanwhile. False when it could not be started. visitGoesOn is asked each time
  // the door wakes while the shell runs: once it says no (the caller hung up, the host asked
  // the door to end), the shell is hung up, killed after a short grace if it will not go,
  // and this returns; so does a shell whose terminal (a sysop console's) went away.
  virtual bool RunCommandInterpreter(std::string_view comspec,
                                     const std::function<bool()>& visitGoesOn) = 0;
};
