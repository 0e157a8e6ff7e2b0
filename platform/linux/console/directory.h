// Where the sysop console sockets live: SKARNV_SYSOP_DIR, else a directory under
// XDG_RUNTIME_DIR, else one under /tmp named for the user; and whether it is safe to use.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ConsolePlace {
  bool off = false;  // SKARNV_SYSOP=off
  std::string directory;
};

using ConsoleEnvironment = std::function<std::optional<std::string>(const std::string&)>;

ConsolePlace ConsoleDirectory(const ConsoleEnvironment& environment);
// Creates the directory with mode 0700 when it is missing. Empty when it is a directory of
// this user that nobody else may write to, else the reason it is refused.
std::string PrepareConsoleDirectory(const std::string& directory);
// For the attaching side, which does not create it: empty when it may be trusted (writable
// by its owner only), "missing" when it does not exist, else the reason.
std::string CheckConsoleDirectory(const std::string& directory);

std::string NodeSocketPath(const std::string& directory, int node);
// The node of a socket's file name ("node3.sock"), if it is one.
std::optional<int> NodeOfSocketName(std::string_view name);
