// Where the sysop console sockets live: SKARNV_SYSOP_DIR, else a directory under
// XDG_RUNTIME_DIR, else one under /tmp named for the user; and whether it is safe to use.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ConsolePlace {
  bool off = false;  // SKARNV_SYSOP=off
  std::string directory;
};

using ConsoleEnvironment = std::function<std::optional<std::string>(const std::string&)>;

ConsolePlace ConsoleDirectory(const ConsoleEnvironment& environment);
// Creates the directory with mode 0700 when it is missing. Empty when it is a directory of
// this user that nobody else may write to, else the reason it is refused.
std::string PrepareConsoleDirectory(const std::string& directory);
// Every directory a door of this user may have put its socket in, as the door's rule gives it
// for each environment the door may have had: SKARNV_SYSOP_DIR, then the runtime directory,
// then the fallback under /tmp (a host that strips the door's environment leaves it that one).
std::vector<std::string> ConsoleDirectories(const ConsoleEnvironment& environment);

// For the attaching side, which does not create it: empty when it may be trusted, "missing"
// when it does not exist, else the reason naming the path. Trusted means a directory itself
// (not a link), owned by this user (root may look into any user's), writable by its owner
// only. Its owner is given back: only a door of that user (or root) may answer in it.
std::string CheckConsoleDirectory(const std::string& directory, uid_t& owner);
// Empty when the process listening on the connected socket fd is owner or root, else why not.
std::string CheckConsolePeer(int fd, uid_t owner, const std::string& path);

std::string NodeSocketPath(const std::string& directory, int node);
// The node of a socket's file name ("node3.sock"), if it is one.
std::optional<int> NodeOfSocketName(std::string_view name);
