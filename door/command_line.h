// The door's command line, as the BBS gave it: parameter 1 the configuration file,
// parameter 2 "/L" or an interrupt line. Set once by main.cpp or a test.
#pragma once

#include <string>
#include <vector>

#include "base/strings.h"

struct CommandLineState {
  std::vector<std::string> Parameters;  // without the program name
};

inline CommandLineState CommandLine;

inline int ParamCount() { return static_cast<int>(CommandLine.Parameters.size()); }
// Parameter n from 1; the empty text past the last one.
inline Str255 ParamStr(int n) {
  if (n < 1 || n > ParamCount()) return {};
  return Str255(CommandLine.Parameters[static_cast<std::size_t>(n - 1)]);
}
inline bool LocalLogonRequested() { return ParamCount() >= 2 && UpperCase(ParamStr(2)) == "/L"; }
