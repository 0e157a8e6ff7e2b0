// The directory rule of the sysop console and its safety checks, with lstat so that a
// symbolic link planted in /tmp is refused rather than followed.
#include "platform/linux/console/directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

bool Set(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string UserName() {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name[0] != '\0' && std::strchr(found->pw_name, '/') == nullptr)
    return found->pw_name;
  return std::to_string(geteuid());
}

std::string Refusal(const std::string& directory, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return directory + " is not a directory";
  if (info.st_uid != geteuid()) return directory + " belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " is writable by other users";
  return "";
}

}  // namespace

ConsolePlace ConsoleDirectory(const ConsoleEnvironment& environment) {
  ConsolePlace place;
  if (const auto setting = environment("SKARNV_SYSOP");
      setting && strcasecmp(setting->c_str(), "off") == 0)
    place.off = true;
  if (const auto own = environment("SKARNV_SYSOP_DIR"); Set(own))
    place.directory = *own;
  else if (const auto runtime = environment("XDG_RUNTIME_DIR"); Set(runtime))
    place.directory = *runtime + "/skarnvik";
  else
    place.directory = "/tmp/skarnvik-" + UserName();
  return place;
}

std::string PrepareConsoleDirectory(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + directory + ": " + std::strerror(errno);
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0)
    return "cannot use " + directory + ": " + std::strerror(errno);
  return Refusal(directory, info);
}

std::string CheckConsoleDirectory(const std::string& directory) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) return "missing";
  if (!S_ISDIR(info.st_mode)) return directory + " is not a directory";
  // Root may look in on another user's doors, but never through a directory that someone
  // else could have put a socket into.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " is writable by other users";
  return "";
}

std::string NodeSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

std::optional<int> NodeOfSocketName(std::string_view name) {
  constexpr std::string_view Prefix = "node", Suffix = ".sock";
  if (name.size() <= Prefix.size() + Suffix.size() || !name.starts_with(Prefix) ||
      !name.ends_with(Suffix))
    return std::nullopt;
  const std::string_view digits =
      name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
  int node = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return node;
}
