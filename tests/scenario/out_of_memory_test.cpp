// Memory running out in the middle of a visit: the run-time error for it, with the exit
// procedure run, not an abort.
#include <gtest/gtest.h>

#include <new>

#include "platform/linux/host/dos_files.h"
#include "tests/support/door_visit.h"

namespace {

// The host's files, except that reading the lock-out list finds no memory left.
class NoMemoryForLockOut final : public Files {
 public:
  DosError Create(std::string_view name, FileHandle& h) override { return real_.Create(name, h); }
  DosError Open(std::string_view name, OpenMode mode, FileHandle& h) override {
    if (name == "SKARNV.TWT") throw std::bad_alloc();
    return real_.Open(name, mode, h);
  }
  DosError Read(FileHandle h, std::span<std::uint8_t> into, std::size_t& got) override {
    return real_.Read(h, into, got);
  }
  DosError Write(FileHandle h, std::span<const std::uint8_t> bytes) override {
    return real_.Write(h, bytes);
  }
  DosError Seek(FileHandle h, std::int64_t offset) override { return real_.Seek(h, offset); }
  DosError Size(FileHandle h, std::int64_t& size) override { return real_.Size(h, size); }
  DosError Close(FileHandle h) override { return real_.Close(h); }
  DosError Erase(std::string_view name) override { return real_.Erase(name); }
  DosError Rename(std::string_view from, std::string_view to) override {
    return real_.Rename(from, to);
  }
  DosError Sync(FileHandle h) override { return real_.Sync(h); }
  DosError SyncDirectoryOf(std::string_view name) override { return real_.SyncDirectoryOf(name); }
  DosError LockExclusive(FileHandle h) override { return real_.LockExclusive(h); }
  bool Exists(std::string_view name) override { return real_.Exists(name); }

 private:
  LinuxFiles real_;
};

TEST(OutOfMemory, IsRunTimeError8AndTheExitProcedureRuns) {
  DoorVisit visit;
  visit.dir.Write("SKARNV.TWT", "; nobody\r\n");
  NoMemoryForLockOut files;
  FakeMachine& m = visit.machine;
  Machine machine{.ports = m.bus,
                  .keyboard = m.keyboard,
                  .screen = m.screen,
                  .clock = m.clock,
                  .files = files,
                  .console = m.console,
                  .host = m.host,
                  .processes = m.processes,
                  .modules = m.modules};
  UseMachine(machine);
  m.keyboard.Type("Ada Lovelace\r");
  EXPECT_EQ(visit.Run(), 8);
  EXPECT_NE(m.console.output.find("Runtime error 8: "), std::string::npos) << m.console.output;
  // The exit procedure cleared the status area, which the start-up had drawn.
  EXPECT_EQ(m.Row(24).find_first_not_of(' '), std::string::npos) << m.Row(24);
  EXPECT_EQ(m.Row(25).find_first_not_of(' '), std::string::npos) << m.Row(25);
}

}  // namespace
