// dlopen-based module loading.
#include "platform/linux/host/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/host/dos_files.h"

void* LinuxModules::Load(const std::string& path, std::string& why) {
  // The name is found whatever its case, like every file of the door. RTLD_LOCAL keeps one door's
  // module from resolving against another's symbols.
  void* module = dlopen(HostPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    why = reason != nullptr ? reason : "cannot load";
  }
  return module;
}

namespace {

std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

// The directory as a full path, so that a refusal names it as the sysop finds it.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string real = RealPath(directory);
  return real.empty() ? directory : real;
}

// Who may change what is at path: only the door's own user and root.
std::string WriterRefusal(const std::string& path, bool directory) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return path + ": " + std::strerror(errno);
  if (!directory && !S_ISREG(status.st_mode)) return "not a regular file";
  const char* what = directory ? "its directory " : "";
  if (status.st_uid != geteuid() && status.st_uid != 0)
    return std::string(what) + (directory ? path + " " : "") + "belongs to user " +
           std::to_string(status.st_uid) + ", not to the door's user or root";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string(what) + (directory ? path + " " : "") +
           ((status.st_mode & S_IWOTH) != 0 ? "may be written by anyone"
                                            : "may be written by its group");
  return {};
}

}  // namespace

std::string LinuxModules::Refusal(const std::string& path) {
  const std::string named = HostPath(path);
  if (std::string why = WriterRefusal(named, false); !why.empty()) return why;
  if (std::string why = WriterRefusal(DirectoryOf(named), true); !why.empty()) return why;
  // Found through a symbolic link: the file it leads to and that file's directory too.
  const std::string target = RealPath(named);
  if (target.empty()) return std::strerror(errno);
  if (std::string why = WriterRefusal(target, false); !why.empty()) return why;
  return WriterRefusal(DirectoryOf(target), true);
}

void* LinuxModules::Symbol(void* module, const char* name) { return dlsym(module, name); }

std::string LinuxModules::ExecutableDirectory() {
  if (executableDirectory) return *executableDirectory;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}
