// Running the command interpreter for the sysop's drop to a shell.
#pragma once

#include <string_view>

struct Processes {
  virtual ~Processes() = default;
  // Runs the interpreter with an empty command line, the local terminal given back in its
  // normal mode meanwhile. False when it could not be started.
  virtual bool RunCommandInterpreter(std::string_view comspec) = 0;
};
