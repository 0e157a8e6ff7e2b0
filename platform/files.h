// Files with DOS names: a backslash separates directories, and a name is found whatever its
// letter case (an exact match first). Every operation reports a DOS error number, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

using FileHandle = int;

// Append creates a missing file, so that nodes appending at once never truncate each other.
enum class OpenMode { Read, Write, ReadWrite, Append };

struct Files {
  virtual ~Files() = default;
  // Creates the file (or empties an existing one) under the spelling given, for writing.
  [[nodiscard]] virtual DosError Create(std::string_view name, FileHandle& handle) = 0;
  [[nodiscard]] virtual DosError Open(std::string_view name, OpenMode mode, FileHandle& handle) = 0;
  // Reads up to into.size() bytes; fewer only at the end of the file.
  [[nodiscard]] virtual DosError Read(FileHandle handle, std::span<std::uint8_t> into,
                                      std::size_t& got) = 0;
  // Writes all of the bytes or reports why not. On an Append handle a write that fails part
  // way takes back what it wrote, so a file shared by nodes (the log) ends in whole lines.
  [[nodiscard]] virtual DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) = 0;
  [[nodiscard]] virtual DosError Seek(FileHandle handle, std::int64_t offset) = 0;
  [[nodiscard]] virtual DosError Size(FileHandle handle, std::int64_t& size) = 0;
  [[nodiscard]] virtual DosError Close(FileHandle handle) = 0;
  [[nodiscard]] virtual DosError Erase(std::string_view name) = 0;
  // Renames, replacing an existing target in one atomic step.
  [[nodiscard]] virtual DosError Rename(std::string_view from, std::string_view to) = 0;
  // The file's data on disk, then the directory entry that names it.
  [[nodiscard]] virtual DosError Sync(FileHandle handle) = 0;
  [[nodiscard]] virtual DosError SyncDirectoryOf(std::string_view name) = 0;
  // An exclusive advisory lock held until the handle is closed. Never waits: LockViolation
  // while another holds it, so the door waits in its own loop, where its ends stay live.
  [[nodiscard]] virtual DosError LockExclusive(FileHandle handle) = 0;
  // Until StopWatchingLock, the door's idle waits also end when another holder may have let
  // go of its lock on the file (it closed its handle), so a waiter can take it at once. False
  // when this file layer cannot tell; the waiter then only tries again now and then. What the
  // watch holds goes when the handle is closed, after the lock is let go.
  virtual bool WatchLock(FileHandle /*handle*/) { return false; }
  virtual void StopWatchingLock() {}
  // True when a file of that name exists (any attributes), as a DOS directory search finds it.
  virtual bool Exists(std::string_view name) = 0;
  // The current directory, as a path that ChangeDirectory takes back. A file layer of one
  // directory that is always there (in memory) keeps these as they are.
  [[nodiscard]] virtual DosError CurrentDirectory(std::string& path) {
    path.clear();
    return DosErrors::None;
  }
  [[nodiscard]] virtual DosError ChangeDirectory(std::string_view /*path*/) {
    return DosErrors::None;
  }
};
