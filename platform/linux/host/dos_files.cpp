// POSIX calls behind the DOS file services, with case-insensitive name lookup.
#include "platform/linux/host/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/host/descriptors.h"

namespace {

std::string Join(const std::string& directory, const std::string& component) {
  if (directory.empty()) return component;
  return directory.back() == '/' ? directory + component : directory + "/" + component;
}

// The entry of directory that spells component, exactly if there is one, else in any case.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  struct stat info {};
  if (component == "." || component == ".." ||
      lstat(Join(directory, component).c_str(), &info) == 0)
    return component;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return component;
  std::string found = component;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The directory part of a host path, "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Linux says ENOENT for a missing file and for a missing directory on its way; DOS tells
// them apart, and so do the error numbers sysops look up.
DosError NameError(int error, const std::string& path, DosError fallback) {
  if (error == ENOENT && !IsDirectory(DirectoryOf(path))) return DosErrors::PathNotFound;
  return DosErrorFromErrno(error, fallback);
}

// An append is one line of a shared file (the log): what went out of a write that could not
// finish is cut off again, so the file still ends in a whole line. Only when the file still
// ends where this write left it; a node that appended behind it keeps its line.
void TakeBackAppend(FileHandle handle, std::size_t written) {
  const off_t end = ::lseek(handle, 0, SEEK_CUR);  // after an append: the end of what we wrote
  struct stat info {};
  if (end < 0 || fstat(handle, &info) != 0 || info.st_size != end) return;
  int result;
  do result = ::ftruncate(handle, end - static_cast<off_t>(written));
  while (result != 0 && errno == EINTR);
}

// Opens without waiting: a FIFO with no writer, a tty without carrier or any other device
// would block open() itself. Only a regular file is kept; the rest is refused as DOS refuses
// a directory or a device name it cannot use as a file.
DosError OpenRegular(const std::string& path, int flags, FileHandle& handle, DosError fallback) {
  // Opening some devices acts on them (a serial line raises DTR): what is plainly no regular
  // file is not opened at all; the check after the open covers a name swapped in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    return DosErrors::AccessDenied;
  int fd;
  do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO || errno == ENODEV) return DosErrors::AccessDenied;  // a FIFO or device
    return NameError(errno, path, fallback);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return DosErrors::AccessDenied;
  }
  (void)fcntl(fd, F_SETFL, flags & O_APPEND);  // blocking again, as a regular file reads
  handle = fd;
  return DosErrors::None;
}

}  // namespace

std::string HostPath(std::string_view dosName) {
  std::string name(dosName);
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string path = !name.empty() && name[0] == '/' ? "/" : "";
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    const std::string component = name.substr(at, slash - at);
    if (!component.empty()) path = Join(path, MatchInDirectory(path, component));
    at = slash + 1;
  }
  return path.empty() ? "." : path;
}

DosError DosErrorFromErrno(int error, DosError fallback) {
  switch (error) {
    case ENOENT:
      return DosErrors::FileNotFound;
    case ENOTDIR:
      return DosErrors::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return DosErrors::AccessDenied;
    case EMFILE:
    case ENFILE:
      return DosErrors::TooManyOpenFiles;
    case EBADF:
      return DosErrors::InvalidHandle;
    case ENOMEM:
      return DosErrors::NotEnoughMemory;
    case EXDEV:
      return DosErrors::NotSameDevice;
    case ENOSPC:
    case EDQUOT:
      return DosErrors::DiskWrite;
    default:
      return fallback;
  }
}

DosError LinuxFiles::Create(std::string_view name, FileHandle& handle) {
  const std::string path = HostPath(name);
  // O_TRUNC waits for no one; a FIFO or device in the name's place is refused before use.
  return OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, handle, DosErrors::AccessDenied);
}

DosError LinuxFiles::Open(std::string_view name, OpenMode mode, FileHandle& handle) {
  const std::string path = HostPath(name);
  int flags = 0;
  switch (mode) {
    case OpenMode::Read:
      flags = O_RDONLY;
      break;
    case OpenMode::Write:
      flags = O_WRONLY;
      break;
    case OpenMode::ReadWrite:
      flags = O_RDWR;
      break;
    case OpenMode::Append:
      flags = O_WRONLY | O_APPEND | O_CREAT;
      break;
  }
  return OpenRegular(path, flags, handle, DosErrors::FileNotFound);
}

DosError LinuxFiles::Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n = ::read(handle, into.data() + got, into.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, DosErrors::DiskRead);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return DosErrors::None;
}

DosError LinuxFiles::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  const int status = fcntl(handle, F_GETFL);
  const bool appending = status >= 0 && (status & O_APPEND) != 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const DosError error = DosErrorFromErrno(errno, DosErrors::DiskWrite);
      if (appending && done > 0) TakeBackAppend(handle, done);
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  return DosErrors::None;
}

DosError LinuxFiles::Seek(FileHandle handle, std::int64_t offset) {
  if (::lseek(handle, offset, SEEK_SET) < 0) return DosErrorFromErrno(errno, DosErrors::DiskRead);
  return DosErrors::None;
}

DosError LinuxFiles::Size(FileHandle handle, std::int64_t& size) {
  struct stat info {};
  if (fstat(handle, &info) != 0) return DosErrorFromErrno(errno, DosErrors::DiskRead);
  size = info.st_size;
  return DosErrors::None;
}

DosError LinuxFiles::Close(FileHandle handle) {
  // After close the descriptor is gone even when close reports EINTR; never retry it.
  const bool failed = ::close(handle) != 0 && errno != EINTR;
  const int error = errno;
  if (handle == lockWatch_.File()) lockWatch_.Close();  // the lock it waited for is let go
  if (failed) return DosErrorFromErrno(error, DosErrors::DiskWrite);
  return DosErrors::None;
}

DosError LinuxFiles::Erase(std::string_view name) {
  const std::string path = HostPath(name);
  if (::unlink(path.c_str()) != 0) return NameError(errno, path, DosErrors::FileNotFound);
  return DosErrors::None;
}

DosError LinuxFiles::Rename(std::string_view from, std::string_view to) {
  const std::string source = HostPath(from), target = HostPath(to);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    if (error == ENOENT && !IsDirectory(DirectoryOf(target))) return DosErrors::PathNotFound;
    return NameError(error, source, DosErrors::AccessDenied);
  }
  return DosErrors::None;
}

DosError LinuxFiles::Sync(FileHandle handle) {
  int result;
  do result = ::fsync(handle);
  while (result != 0 && errno == EINTR);
  if (result != 0) return DosErrorFromErrno(errno, DosErrors::DiskWrite);
  return DosErrors::None;
}

DosError LinuxFiles::SyncDirectoryOf(std::string_view name) {
  const std::string directory = DirectoryOf(HostPath(name));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, DosErrors::PathNotFound);
  int result;
  do result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  if (result != 0) return DosErrorFromErrno(error, DosErrors::DiskWrite);
  return DosErrors::None;
}

DosError LinuxFiles::LockExclusive(FileHandle handle) {
  int result;
  do result = ::flock(handle, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) return DosErrors::LockViolation;
  if (result != 0) return DosErrorFromErrno(errno, DosErrors::AccessDenied);
  return DosErrors::None;
}

bool LockReleaseWatch::Start(int fd) {
  Close();
  // A lock may be waited for long (a holder the sysop stopped): kept above the hosts' range.
  inotify_ = AboveHostDescriptors(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify_ < 0) return false;
  // The open file itself, whatever name it goes by now: the watch follows the link.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::inotify_add_watch(inotify_, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    Close();
    return false;
  }
  file_ = fd;
  listening_ = true;
  return true;
}

void LockReleaseWatch::Quiet() { listening_ = false; }

void LockReleaseWatch::Close() {
  // Closing an inotify descriptor waits for the kernel to retire its watches, often most of a
  // millisecond: done once the lock is let go, it does not lengthen the hold other nodes wait for.
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = file_ = -1;
  listening_ = false;
}

void LockReleaseWatch::WaitsFor(std::vector<WaitFor>& into) {
  if (listening_) into.push_back({inotify_, true, false});
}

void LockReleaseWatch::Arrived(const WaitArrival& arrival) {
  if (arrival.fd != inotify_) return;
  alignas(inotify_event) char events[4096];
  while (::read(inotify_, events, sizeof events) > 0) {
  }  // what came is only a reason to try again
}

bool LinuxFiles::Exists(std::string_view name) {
  struct stat info {};
  return ::stat(HostPath(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

DosError LinuxFiles::CurrentDirectory(std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      path = buffer.c_str();
      return DosErrors::None;
    }
    if (errno != ERANGE) return DosErrorFromErrno(errno, DosErrors::PathNotFound);
    buffer.resize(buffer.size() * 2);
  }
}

// The path exactly as CurrentDirectory gave it: a directory removed meanwhile is not
// replaced by another that differs only in letter case.
DosError LinuxFiles::ChangeDirectory(std::string_view path) {
  if (::chdir(std::string(path).c_str()) == 0) return DosErrors::None;
  // DOS reports a directory that is not there as a path not found.
  if (errno == ENOENT) return DosErrors::PathNotFound;
  return DosErrorFromErrno(errno, DosErrors::PathNotFound);
}
