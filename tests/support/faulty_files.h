// A file system that fails on cue, over any other (the Linux layer in a temporary directory,
// or files in memory): the nth call of an operation, every call that matches a rule, a short
// write, a disk that fills up. Holds the call counts, the faults and the name behind each
// open handle.
//
//   LinuxFiles disk;
//   FaultyFiles files(disk);
//   files.FailNth(FaultyFiles::Operation::Rename, 1, DosErrors::AccessDenied);
//   files.FailEvery(FaultyFiles::Operation::Open, DosErrors::AccessDenied,
//                   [](const FileCall& call) { return call.mode == OpenMode::Read; });
//   files.DiskFullAfter(4096);  // writes beyond that store what fits, then fail
//
// A failed create or open leaves nothing open; a failed close still closes (the descriptor
// is gone either way); a failed write stores nothing unless it is a short one. The seam knows
// no file types: a name that is not a regular file is a rule on that name giving the error
// the host's layer reports for it (NotRegularFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// One call as a rule sees it. For calls on a handle, name is the name it was opened under.
struct FileCall {
  int nth = 0;  // of its operation, from 1
  std::string_view name{};
  OpenMode mode = OpenMode::Read;  // Open only
  std::size_t bytes = 0;           // Read and Write: the size asked for
};

class FaultyFiles final : public Files {
 public:
  // Scoped: the operations share their names with the methods below.
  enum class Operation { Create, Open, Read, Write, Close, Erase, Rename, Sync, Lock, Count };

  explicit FaultyFiles(Files& under) : under_(under) {}

  // Fails the nth call (from 1) of the operation with the error.
  void FailNth(Operation operation, int nth, DosError error);
  // Fails every call of the operation that the rule accepts (every call without a rule).
  void FailEvery(Operation operation, DosError error,
                 std::function<bool(const FileCall&)> rule = {});
  // The nth write stores only its first kept bytes, then reports the error. On a handle
  // opened for appending it stores nothing, as the host's layer takes such a part back.
  void ShortWriteNth(int nth, std::size_t kept, DosError error = DosErrors::DiskFull);
  // The disk takes room more bytes: the write that goes past stores what fits and fails with
  // DiskFull, and so does every write after it.
  void DiskFullAfter(std::uint64_t room) { room_ = room; }
  // The name (in any letter case) stands for a FIFO, a device or a directory: creating or
  // opening it is refused as the Linux layer refuses what is not a regular file.
  void NotRegularFile(std::string_view name);
  // Forgets every fault (the counts stay).
  void Heal();

  int Calls(Operation operation) const { return calls_[static_cast<int>(operation)]; }

  DosError Create(std::string_view name, FileHandle& handle) override;
  DosError Open(std::string_view name, OpenMode mode, FileHandle& handle) override;
  DosError Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError Seek(FileHandle handle, std::int64_t offset) override {
    return under_.Seek(handle, offset);
  }
  DosError Size(FileHandle handle, std::int64_t& size) override {
    return under_.Size(handle, size);
  }
  DosError Close(FileHandle handle) override;
  DosError Erase(std::string_view name) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  DosError Sync(FileHandle handle) override;
  DosError SyncDirectoryOf(std::string_view name) override { return under_.SyncDirectoryOf(name); }
  DosError LockExclusive(FileHandle handle) override;
  bool Exists(std::string_view name) override { return under_.Exists(name); }
  DosError CurrentDirectory(std::string& path) override { return under_.CurrentDirectory(path); }
  DosError ChangeDirectory(std::string_view path) override { return under_.ChangeDirectory(path); }

 private:
  struct Fault {
    Operation operation;
    int nth;  // 0: every call the rule accepts
    DosError error;
    std::function<bool(const FileCall&)> rule;
  };
  // Counts the call and gives the error it must fail with, if any.
  DosError Injected(Operation operation, FileCall call);
  std::string_view NameOf(FileHandle handle) const;

  Files& under_;
  int calls_[static_cast<int>(Operation::Count)] = {};
  std::vector<Fault> faults_;
  struct ShortWrite {
    int nth;
    std::size_t kept;
    DosError error;
  };
  std::vector<ShortWrite> shortWrites_;
  std::optional<std::uint64_t> room_;
  std::map<FileHandle, std::string> names_;
  std::map<FileHandle, bool> appending_;
};
