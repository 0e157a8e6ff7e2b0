// The inherited descriptors from /proc/self/fd (the numbers below the door's own range by
// fcntl where /proc is missing), and the move of the door's own above that range.
#include "platform/linux/host/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <set>

namespace {

struct InheritedState {
  bool noted = false;
  std::set<int> descriptors;
};
InheritedState Inherited;

}  // namespace

void NoteInheritedDescriptors() {
  Inherited = {};
  Inherited.noted = true;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      int fd = -1;
      const char* end = entry->d_name + std::strlen(entry->d_name);
      if (std::from_chars(entry->d_name, end, fd).ptr == end && fd >= 0 && fd != own)
        Inherited.descriptors.insert(fd);
    }
    ::closedir(dir);
    return;
  }
  for (int fd = 0; fd < OwnDescriptorBase * 10; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) Inherited.descriptors.insert(fd);
}

void ForgetInheritedDescriptors() { Inherited = {}; }

bool InheritedDescriptor(int fd) {
  return !Inherited.noted || Inherited.descriptors.count(fd) != 0;
}

int AboveHostDescriptors(int fd) {
  if (fd < 0 || fd >= OwnDescriptorBase) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, OwnDescriptorBase);
  if (moved < 0) return fd;
  ::close(fd);
  return moved;
}
