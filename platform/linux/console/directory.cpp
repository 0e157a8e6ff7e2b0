// The directory rule of the sysop console and its safety checks, with lstat so that a
// symbolic link planted in /tmp is refused rather than followed.
#include "platform/linux/console/directory.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// A variable set to the empty string counts as unset, so the directory rule moves on to the next
// place.
bool Set(const std::optional<std::string>& value) { return value && !value->empty(); }

// The name becomes one component of the fallback path, so an empty name or one with a slash gives
// way to the number: uid 1000 then yields /tmp/skarnvik-1000. An entry too long for the buffer
// makes getpwuid_r fail and ends the same way.
std::string UserName() {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name[0] != '\0' && std::strchr(found->pw_name, '/') == nullptr)
    return found->pw_name;
  return std::to_string(geteuid());
}

// Expects info from lstat: a symbolic link then shows as a link, not as its target, and fails the
// first test.
std::string Refusal(const std::string& directory, const struct stat& info) {
  if (!S_ISDIR(info.st_mode)) return directory + " is not a directory";
  if (info.st_uid != geteuid()) return directory + " belongs to another user";
  // Either write bit is enough: mode 0775 is refused for its group bit, 0755 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " is writable by other users";
  return "";
}

std::string OwnPlace(const ConsoleEnvironment& environment) {
  if (const auto own = environment("SKARNV_SYSOP_DIR"); Set(own)) return *own;
  return "";
}
std::string RuntimePlace(const ConsoleEnvironment& environment) {
  if (const auto runtime = environment("XDG_RUNTIME_DIR"); Set(runtime))
    return *runtime + "/skarnvik";
  return "";
}
std::string FallbackPlace() { return "/tmp/skarnvik-" + UserName(); }

// Only for messages, so the name needs no slash check and the number stays beside it: "sysop
// (1001)", or "uid 1001" when the lookup finds nothing.
std::string UserOf(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

}  // namespace

// The directory is filled in even when the console is off, so a caller has to test off itself.
ConsolePlace ConsoleDirectory(const ConsoleEnvironment& environment) {
  ConsolePlace place;
  if (const auto setting = environment("SKARNV_SYSOP");
      setting && strcasecmp(setting->c_str(), "off") == 0)
    place.off = true;
  place.directory = OwnPlace(environment);
  if (place.directory.empty()) place.directory = RuntimePlace(environment);
  if (place.directory.empty()) place.directory = FallbackPlace();
  return place;
}

std::vector<std::string> ConsoleDirectories(const ConsoleEnvironment& environment) {
  std::vector<std::string> places;
  for (std::string place : {OwnPlace(environment), RuntimePlace(environment), FallbackPlace()}) {
    // Places are compared as text, so a setting that spells out the fallback path is listed once,
    // at its earlier position.
    if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end())
      places.push_back(std::move(place));
  }
  return places;
}

std::string PrepareConsoleDirectory(const std::string& directory) {
  // EEXIST is no failure here: whatever already has the name, even a file or a link, is judged by
  // the lstat and Refusal below.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + directory + ": " + std::strerror(errno);
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0)
    return "cannot use " + directory + ": " + std::strerror(errno);
  return Refusal(directory, info);
}

std::string CheckConsoleDirectory(const std::string& directory, uid_t& owner) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) return "missing";
  // S_ISDIR would turn a link away too; testing it first gives the more exact reason.
  if (S_ISLNK(info.st_mode)) return directory + " is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return directory + " is not a directory";
  // Root may look in on another user's doors; nobody else trusts a directory they do not own,
  // where whoever made it could listen in their place.
  if (geteuid() != 0 && info.st_uid != geteuid())
    return directory + " belongs to another user, " + UserOf(info.st_uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " is writable by other users";
  // Written only once every check has passed; after a refusal the caller's variable is unchanged.
  owner = info.st_uid;
  return "";
}

// Takes the owner that CheckConsoleDirectory gave back, so that check comes first. The kernel
// supplies the peer's uid, not the peer itself.
std::string CheckConsolePeer(int fd, uid_t owner, const std::string& path) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return path + ": cannot tell who listens: " + std::strerror(errno);
  if (peer.uid != owner && peer.uid != 0)
    return path + " is served by another user, " + UserOf(peer.uid);
  return "";
}

std::string NodeSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

std::optional<int> NodeOfSocketName(std::string_view name) {
  constexpr std::string_view Prefix = "node", Suffix = ".sock";
  // Prefix and suffix take 9 characters, so "node.sock" is too short and "node3.sock", with 10,
  // leaves one digit.
  if (name.size() <= Prefix.size() + Suffix.size() || !name.starts_with(Prefix) ||
      !name.ends_with(Suffix))
    return std::nullopt;
  const std::string_view digits =
      name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
  int node = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // The number must fill the whole middle: "node3x.sock" stops at the x, and a value too large for
  // int sets the error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return node;
}
