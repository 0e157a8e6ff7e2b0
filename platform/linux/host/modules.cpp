// dlopen-based module loading.
#include "platform/linux/host/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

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
