// DOS file services on a Linux file system: backslashes are separators, names are found
// whatever their letter case (an exact match first), created files keep the door's spelling.
// EINTR and short transfers are handled here, once.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/linux/host/wait_loop.h"

// The host path for a DOS name: each existing component matched without regard to case.
// A component that does not exist keeps the spelling given.
std::string HostPath(std::string_view dosName);
// errno to the DOS error number a sysop knows.
DosError DosErrorFromErrno(int error, DosError fallback);

// Wakes the wait loop when a file is closed by anyone (inotify), while LinuxFiles watches a
// lock: closing is how every holder of SKARNV.LCK lets go of it. Holds the inotify descriptor
// and the watch on the file.
class LockReleaseWatch final : public WaitParticipant {
 public:
  ~LockReleaseWatch() override { Close(); }
  bool Start(int fd);
  // The waits no longer end for it; the descriptor stays until Close.
  void Quiet();
  void Close();
  // The descriptor of the file watched, -1 when none is.
  int File() const { return file_; }
  void WaitsFor(std::vector<WaitFor>& into) override;
  void Arrived(const WaitArrival& arrival) override;

 private:
  int inotify_ = -1;
  int file_ = -1;
  bool listening_ = false;  // the waits end for it
};

class LinuxFiles final : public Files {
 public:
  DosError Create(std::string_view name, FileHandle& handle) override;
  DosError Open(std::string_view name, OpenMode mode, FileHandle& handle) override;
  DosError Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError Seek(FileHandle handle, std::int64_t offset) override;
  DosError Size(FileHandle handle, std::int64_t& size) override;
  DosError Close(FileHandle handle) override;
  DosError Erase(std::string_view name) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  DosError Sync(FileHandle handle) override;
  DosError SyncDirectoryOf(std::string_view name) override;
  DosError LockExclusive(FileHandle handle) override;
  bool WatchLock(FileHandle handle) override { return lockWatch_.Start(handle); }
  void StopWatchingLock() override { lockWatch_.Quiet(); }
  // The machine joins it to its wait loop; where nobody does, a lock waiter is not woken.
  WaitParticipant& LockWatch() { return lockWatch_; }
  bool Exists(std::string_view name) override;
  DosError CurrentDirectory(std::string& path) override;
  DosError ChangeDirectory(std::string_view path) override;

 private:
  LockReleaseWatch lockWatch_;
};
