// Reading and writing the tosser's folders on the host's file system.
#include "tools/list/share_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The error number is passed in rather than read here: a caller that cleans up first has to save
// errno, since close and unlink can overwrite it.
[[noreturn]] void Fail(const std::string& path, int error) {
  throw AreaError{path + ": " + Reason(error)};
}

// The number of "N.msg" in any letter case, 0 for any other name.
std::uint32_t MessageNumber(std::string_view name) {
  // Five characters are one digit and the extension, fourteen are ten digits and the extension,
  // enough for 4294967295. The upper bound also keeps the 64-bit sum below from overflowing.
  if (name.size() < 5 || name.size() > 14) return 0;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext != ".msg") return 0;
  std::uint64_t number = 0;
  for (char c : name.substr(0, name.size() - 4)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still pass 32 bits: 4294967296.msg gives 0 and is left out, as 0.msg is.
  return number > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(number);
}

// Pairs of number and name as on disk. Both callers depend on the sorting, because readdir
// promises no order: ReadMsgArea returns files in this order and WriteNextMsg takes the last pair
// as the highest number. 2.msg and 02.msg share a number and both stay, ordered by name.
std::vector<std::pair<std::uint32_t, std::string>> MessageNames(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) Fail(folder, errno);
  std::vector<std::pair<std::uint32_t, std::string>> names;
  while (const dirent* item = ::readdir(dir))
    if (const std::uint32_t number = MessageNumber(item->d_name))
      names.emplace_back(number, item->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Failures go into error instead of being thrown, so one bad file does not keep ReadMsgArea from
// returning the rest. error must be empty on entry, since it decides at the end whether the bytes
// are kept.
std::string ReadWhole(const std::string& path, std::string& error) {
  // With O_NOFOLLOW a name that is itself a symbolic link fails to open, so its target is not
  // read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = Reason(errno);
    return {};
  }
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
  } else if (static_cast<std::size_t>(info.st_size) > AreaFileLimit) {
    error = "larger than " + std::to_string(AreaFileLimit >> 20) + " MB";
  } else {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = Reason(errno);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
      // The file may have grown since fstat, so the limit is applied again while reading. Exactly
      // 1048576 bytes pass, one more is an error.
      if (bytes.size() > AreaFileLimit) {
        error = "larger than " + std::to_string(AreaFileLimit >> 20) + " MB";
        break;
      }
    }
  }
  ::close(fd);
  if (!error.empty()) bytes.clear();
  return bytes;
}

// The bytes in a file of their own in the folder, on disk; returns its path.
std::string WriteBeside(const std::string& folder, std::string_view bytes) {
  // In the target folder, because a hard link cannot cross file systems. The process id keeps two
  // runs on one host apart, and the .tmp ending keeps MessageNumber from counting the file.
  const std::string path = folder + "/.skarnvik-list." + std::to_string(::getpid()) + ".tmp";
  ::unlink(path.c_str());  // one left by a run that was killed
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      Fail(path, error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    Fail(path, error);
  }
  return path;
}

// Links the written file under the first free name next(0), next(1), ...; the name taken.
template <typename Name>
std::string LinkUnderFreeName(const std::string& folder, const std::string& written, Name next) {
  for (std::uint32_t attempt = 0; attempt < 10000; ++attempt) {
    const std::string name = next(attempt);
    const std::string path = folder + "/" + name;
    // link fails with EEXIST on a taken name, where rename would replace that file. Testing and
    // claiming the name are one step, so another process picking the same number costs just one
    // more attempt.
    if (::link(written.c_str(), path.c_str()) == 0) {
      ::unlink(written.c_str());
      // Syncing the folder puts the new name itself on disk. Its result is ignored because the
      // file is already in place by then.
      if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
      return name;
    }
    if (errno != EEXIST) {
      const int error = errno;
      ::unlink(written.c_str());
      Fail(path, error);
    }
  }
  ::unlink(written.c_str());
  throw AreaError{folder + ": no free file name"};
}

}  // namespace

std::vector<AreaFile> ReadMsgArea(const std::string& folder) {
  std::vector<AreaFile> files;
  for (auto& [number, name] : MessageNames(folder)) {
    if (number == 1) continue;
    AreaFile file;
    file.number = number;
    file.name = name;
    file.bytes = ReadWhole(folder + "/" + name, file.error);
    files.push_back(std::move(file));
  }
  return files;
}

std::string WriteNextMsg(const std::string& folder, std::string_view bytes) {
  const auto names = MessageNames(folder);
  // With 1.msg and 7.msg present this is 8; in an empty folder, or one holding just 1.msg, it is
  // 2. Should 8.msg appear after the scan, the link goes on to 9.msg.
  const std::uint32_t first =
      std::max<std::uint32_t>(names.empty() ? 2 : names.back().first + 1, 2);
  const std::string written = WriteBeside(folder, bytes);
  return LinkUnderFreeName(folder, written, [first](std::uint32_t attempt) {
    return std::to_string(first + attempt) + ".msg";
  });
}

std::string WritePacketFile(const std::string& folder, std::string_view bytes,
                            std::uint32_t serial) {
  const std::string written = WriteBeside(folder, bytes);
  // Fills eight lower-case hex digits from the right: serial 6699 gives 00001a2b.pkt, and
  // 00001a2c.pkt if that is taken. The sum wraps from ffffffff to 00000000.
  return LinkUnderFreeName(folder, written, [serial](std::uint32_t attempt) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::uint32_t value = serial + attempt;
    std::string name(8, '0');
    for (std::size_t i = 8; i-- > 0; value >>= 4) name[i] = Hex[value & 15];
    return name + ".pkt";
  });
}
