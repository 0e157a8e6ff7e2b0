// Files in memory, for tests and fuzz targets that need no disk: whole files as byte strings,
// names matched without regard to letter case and with either separator, as on the Linux
// machine; a handle is a position in one of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/files.h"

// Keeps whole files in one map under their folded names, and open handles in another, each with
// its own position. Create and Open reach Attach, which hands out a new handle; Read, Write, Seek
// and Size find the handle first, then the file by the name stored with it, so two handles on one
// name share the bytes but not the position. Every lookup by name has to fold it first:
// "data/a.txt" and "DATA\A.TXT" are one key.
inline std::string FoldedFileName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return folded;
}

class MemoryFiles final : public Files {
 public:
  void Put(std::string_view name, std::string_view bytes) {
    files_[FoldedFileName(name)] = std::string(bytes);
  }
  void Clear() {
    files_.clear();
    open_.clear();
  }
  std::size_t OpenCount() const { return open_.size(); }

  DosError Create(std::string_view name, FileHandle& handle) override {
    // A missing file is made here and an existing one emptied, so Create cannot fail.
    files_[FoldedFileName(name)].clear();
    return Attach(name, handle);
  }
  // Append creates a missing file and writes at its end, as the seam promises.
  DosError Open(std::string_view name, OpenMode mode, FileHandle& handle) override {
    const bool append = mode == OpenMode::Append;
    // try_emplace leaves the bytes of a file that is already there untouched.
    if (append) files_.try_emplace(FoldedFileName(name));
    if (!files_.contains(FoldedFileName(name))) return DosErrors::FileNotFound;
    const DosError e = Attach(name, handle);
    // Attach stores a position with the flag off, so it can only be set once the handle exists.
    open_[handle].append = append;
    return e;
  }
  DosError Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
    // Set before any check, so a bad handle and the end of the file both report 0 bytes; the end
    // is no error.
    got = 0;
    auto it = open_.find(handle);
    if (it == open_.end()) return DosErrors::InvalidHandle;
    const std::string& bytes = files_[it->second.name];
    // Seek may have gone past the end, where the unsigned subtraction below would wrap. In a
    // 10-byte file at position 8, a 4-byte read gets 2 and the next gets 0.
    if (it->second.at < bytes.size()) {
      got = std::min(into.size(), bytes.size() - it->second.at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(it->second.at), got, into.begin());
      it->second.at += got;
    }
    return DosErrors::None;
  }
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return DosErrors::InvalidHandle;
    std::string& file = files_[it->second.name];
    // Looked up at each write, so an earlier Seek or growth through another handle does not
    // matter.
    if (it->second.append) it->second.at = file.size();
    // Grows the file but never cuts it. Writing 3 bytes at position 12 of a 10-byte file makes it
    // 15 long, with bytes 10 and 11 zero.
    file.resize(std::max(file.size(), it->second.at + bytes.size()));
    std::copy(bytes.begin(), bytes.end(),
              file.begin() + static_cast<std::ptrdiff_t>(it->second.at));
    it->second.at += bytes.size();
    return DosErrors::None;
  }
  DosError Seek(FileHandle handle, std::int64_t offset) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return DosErrors::InvalidHandle;
    // Refused before the cast, which would turn a negative offset into a huge position.
    if (offset < 0) return DosErrors::DiskRead;
    it->second.at = static_cast<std::size_t>(offset);
    return DosErrors::None;
  }
  DosError Size(FileHandle handle, std::int64_t& size) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return DosErrors::InvalidHandle;
    size = static_cast<std::int64_t>(files_[it->second.name].size());
    return DosErrors::None;
  }
  DosError Close(FileHandle handle) override {
    return open_.erase(handle) == 1 ? DosErrors::None : DosErrors::InvalidHandle;
  }
  DosError Erase(std::string_view name) override {
    return files_.erase(FoldedFileName(name)) == 1 ? DosErrors::None : DosErrors::FileNotFound;
  }
  DosError Rename(std::string_view from, std::string_view to) override {
    auto it = files_.find(FoldedFileName(from));
    if (it == files_.end()) return DosErrors::FileNotFound;
    // The bytes leave the map before the new name goes in, so a rename that changes only letter
    // case keeps the file. A file already under the new name is replaced.
    std::string bytes = std::move(it->second);
    files_.erase(it);
    files_[FoldedFileName(to)] = std::move(bytes);
    return DosErrors::None;
  }
  DosError Sync(FileHandle) override { return DosErrors::None; }
  DosError SyncDirectoryOf(std::string_view) override { return DosErrors::None; }
  DosError LockExclusive(FileHandle) override { return DosErrors::None; }
  bool Exists(std::string_view name) override { return files_.contains(FoldedFileName(name)); }

 private:
  struct Position {
    std::string name;
    std::size_t at = 0;
    bool append = false;
  };
  DosError Attach(std::string_view name, FileHandle& handle) {
    handle = next_++;
    open_[handle] = {FoldedFileName(name), 0};
    return DosErrors::None;
  }
  std::map<std::string, std::string> files_;
  std::map<FileHandle, Position> open_;
  // Clear does not set this back, so the next open after it does not reuse an earlier handle.
  FileHandle next_ = 3;
};
