// The entry file's records, its reader, the rewrite lock and the two rewrites. A rewrite
// builds SKARNV.%%% beside the registry, puts its data on disk and renames it over
// SKARNV.DAT, so a door killed at any moment leaves the old registry or the new one.
#include "app/entry_file.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/entry_rewrite.h"
#include "app/new_entry_file.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "sysop/status_line.h"
#include "terminal/idle_wait.h"
#include "terminal/input_watch.h"
#include "terminal/runtime_error.h"

namespace {

// Str255 members in file order: field i is at offset i * EntryFieldSize.
constexpr Str255 EntryRecord::*Fields[] = {
    &EntryRecord::OwnerName, &EntryRecord::Answer1, &EntryRecord::EntryPhone, &EntryRecord::Answer2,
    &EntryRecord::Answer3,   &EntryRecord::Answer4, &EntryRecord::Answer5,
};
static_assert(std::size(Fields) * EntryFieldSize == EntryRecordSize);

// A listing reads this many records at a time (57 KB).
constexpr std::int64_t ReadAheadRecords = 32;

// The wait for another node's lock: a try each BIOS tick, and the notice after a second.
constexpr std::chrono::milliseconds LockRetry = BiosTick;
constexpr std::chrono::milliseconds LockNoticeAfter{1000};
constexpr std::string_view LockNotice = "Waiting For SKARNV.LCK";

// Watches the lock's file for its holder letting go, for as long as it lives.
class ReleaseWatch {
 public:
  explicit ReleaseWatch(FileHandle handle) { (void)DosFiles().WatchLock(handle); }
  ~ReleaseWatch() { DosFiles().StopWatchingLock(); }
  ReleaseWatch(const ReleaseWatch&) = delete;
  ReleaseWatch& operator=(const ReleaseWatch&) = delete;
};

void CheckedClose(FileHandle handle, std::string_view name) {
  CheckFile(DosFiles().Close(handle), "cannot close", name);
}

EntryRecord ReadSingleRecord(std::string_view name) {
  FileHandle handle = -1;
  CheckFile(DosFiles().Open(name, OpenMode::Read, handle), "cannot open", name);
  EntryBytes bytes{};
  std::size_t got = 0;
  const DosError error = DosFiles().Read(handle, bytes, got);
  if (error != DosErrors::None || got != bytes.size()) {
    (void)DosFiles().Close(handle);
    RunTimeError(error != DosErrors::None ? error : DosErrors::DiskRead, "cannot read", name);
  }
  CheckedClose(handle, name);
  return DecodeEntry(bytes);
}

// An empty registry is no SKARNV.DAT at all: the new file that held no record goes, then the
// registry itself, so a failure before that last step leaves the registry as it was.
void EmptyRegistry(NewFile& file) {
  file.Close();
  file.Erase();
  CheckFile(DosFiles().Erase(EntryFileName), "cannot erase", EntryFileName);
  CheckFile(DosFiles().SyncDirectoryOf(EntryFileName), "cannot flush", EntryFileName);
}

}  // namespace

EntryBytes EncodeEntry(const EntryRecord& entry) {
  EntryBytes bytes{};
  std::size_t offset = 0;
  for (auto field : Fields) {
    const Str255& text = entry.*field;
    bytes[offset] = static_cast<std::uint8_t>(text.Length());
    std::copy_n(text.View().begin(), text.Length(),
                bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
    offset += EntryFieldSize;
  }
  return bytes;
}

EntryRecord DecodeEntry(std::span<const std::uint8_t, EntryRecordSize> bytes) {
  EntryRecord entry;
  std::size_t offset = 0;
  for (auto field : Fields) {
    const std::size_t length = bytes[offset];
    const auto* text = reinterpret_cast<const char*>(bytes.data() + offset + 1);
    (entry.*field).Assign(std::string_view(text, length));
    offset += EntryFieldSize;
  }
  return entry;
}

EntryReader::~EntryReader() {
  if (open_) (void)DosFiles().Close(handle_);
}

bool EntryReader::Open() {
  const DosError error = DosFiles().Open(EntryFileName, OpenMode::Read, handle_);
  if (error == DosErrors::FileNotFound) return false;
  CheckFile(error, "cannot open", EntryFileName);
  open_ = true;
  std::int64_t size = 0;
  CheckFile(DosFiles().Size(handle_, size), "cannot read", EntryFileName);
  records_ = size / static_cast<std::int64_t>(EntryRecordSize);
  return true;
}

bool EntryReader::Holds(std::int32_t number) const {
  const std::int64_t record = number - 1;
  const auto held = static_cast<std::int64_t>(ahead_.size() / EntryRecordSize);
  return record >= aheadFirst_ && record < aheadFirst_ + held;
}

EntryRecord EntryReader::Read(std::int32_t number) {
  const std::int64_t record = number - 1;
  if (!Holds(number)) {
    CheckFile(DosFiles().Seek(handle_, record * static_cast<std::int64_t>(EntryRecordSize)),
              "cannot read", EntryFileName);
    const std::int64_t wanted = std::clamp<std::int64_t>(records_ - record, 1, ReadAheadRecords);
    ahead_.resize(static_cast<std::size_t>(wanted) * EntryRecordSize);
    std::size_t got = 0;
    CheckFile(DosFiles().Read(handle_, ahead_, got), "cannot read", EntryFileName);
    ahead_.resize(got - got % EntryRecordSize);
    aheadFirst_ = record;
    if (ahead_.empty()) RunTimeError(DosErrors::DiskRead, "cannot read", EntryFileName);
  }
  const std::size_t at = static_cast<std::size_t>(record - aheadFirst_) * EntryRecordSize;
  return DecodeEntry(
      std::span<const std::uint8_t, EntryRecordSize>(ahead_.data() + at, EntryRecordSize));
}

void EntryReader::ReadRecords(std::int32_t first, std::span<std::uint8_t> bytes) {
  CheckFile(DosFiles().Seek(handle_, (first - 1) * static_cast<std::int64_t>(EntryRecordSize)),
            "cannot read", EntryFileName);
  std::size_t got = 0;
  CheckFile(DosFiles().Read(handle_, bytes, got), "cannot read", EntryFileName);
  if (got != bytes.size()) RunTimeError(DosErrors::DiskRead, "cannot read", EntryFileName);
}

void EntryReader::Close() {
  if (!open_) return;
  open_ = false;
  CheckedClose(handle_, EntryFileName);
}

void EntryReader::ReadRecords(std::int64_t first, std::span<std::uint8_t> bytes) {
  CheckFile(DosFiles().Seek(handle_, first * static_cast<std::int64_t>(EntryRecordSize)),
            "cannot read", EntryFileName);
  std::size_t got = 0;
  CheckFile(DosFiles().Read(handle_, bytes, got), "cannot read", EntryFileName);
  if (got != bytes.size()) RunTimeError(DosErrors::DiskRead, "cannot read", EntryFileName);
}

void EntryReader::CopyRecords(std::int64_t first, std::int64_t last, FileHandle to,
                              std::string_view toName) {
  if (first >= last) return;
  CheckFile(DosFiles().Seek(handle_, first * static_cast<std::int64_t>(EntryRecordSize)),
            "cannot read", EntryFileName);
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min(CopyBlockRecords, last - first)) * EntryRecordSize);
  for (std::int64_t at = first; at < last;) {
    const std::int64_t records = std::min(CopyBlockRecords, last - at);
    const std::span<std::uint8_t> part(block.data(),
                                       static_cast<std::size_t>(records) * EntryRecordSize);
    std::size_t got = 0;
    CheckFile(DosFiles().Read(handle_, part, got), "cannot read", EntryFileName);
    if (got != part.size()) RunTimeError(DosErrors::DiskRead, "cannot read", EntryFileName);
    CheckFile(DosFiles().Write(to, part), "cannot write", toName);
    at += records;
  }
}

EntryLock::EntryLock() {
  DosError error = DosFiles().Open(EntryLockName, OpenMode::Write, handle_);
  // Made by the first rewrite in this directory and left there: removing it would let two
  // nodes lock two different files.
  if (error == DosErrors::FileNotFound) error = DosFiles().Create(EntryLockName, handle_);
  CheckFile(error, "cannot open", EntryLockName);
  try {
    WaitForLock();
  } catch (const DoorStopped&) {
    (void)DosFiles().Close(handle_);  // the door ended while it waited
    throw;
  }
}

void EntryLock::WaitForLock() {
  // Another node may hold the lock for long (one stopped by the sysop): the door waits in its
  // wait loop, where hanging up, the host's signals and the time limit still end it, and the
  // sysop sees what it waits for once the wait is longer than a moment.
  Clock& clock = SystemClock();
  const std::chrono::milliseconds start = clock.Monotonic();
  bool shown = false;
  DosError error = DosFiles().LockExclusive(handle_);
  if (error == DosErrors::LockViolation) {
    // Woken as soon as the holder lets go, where the files can tell, so the next try takes
    // the lock at once rather than up to a tick later. The watch comes before that try: a
    // release between the two is not missed.
    const ReleaseWatch watch(handle_);
    while ((error = DosFiles().LockExclusive(handle_)) == DosErrors::LockViolation) {
      LockWaitCheck();
      if (!shown && clock.Monotonic() - start >= LockNoticeAfter) {
        shown = true;
        ShowStatusNotice(LockNotice);
      }
      IdleLeavingLocalKeys(clock.Monotonic() + LockRetry);
    }
  }
  if (shown) ShowStatusNotice("");
  if (error != DosErrors::None) {
    (void)DosFiles().Close(handle_);
    RunTimeError(error, "cannot lock", EntryLockName);
  }
}

EntryLock::~EntryLock() { (void)DosFiles().Close(handle_); }  // closing releases the lock

bool EntryFileExists() {
  EntryReader file;
  if (!file.Open()) return false;
  file.Close();
  return true;
}

std::int32_t EntryCount() {
  EntryReader file;
  if (!file.Open()) return 0;
  const std::int32_t count = file.Count();
  file.Close();
  return count;
}

bool AppendEntry(const EntryRecord& entry) {
  EntryLock lock;
  EntryReader old;
  if (!old.Open()) {
    // Even the first entry goes through SKARNV.%%%: a half-written SKARNV.DAT would be a
    // registry that exists but holds nothing.
    NewFile target(NewEntryFileName);
    target.Write(entry);
    PutNewFileInPlace(target);
    return true;
  }
  if (old.WholeRecords() >= MaxEntries) {
    old.Close();
    return false;
  }

  NewFile single(NewRecordFileName);
  single.Write(entry);
  single.Close();

  NewFile target(NewEntryFileName);
  old.CopyRecords(0, old.WholeRecords(), target.Handle(), target.Name());
  old.Close();
  target.Write(ReadSingleRecord(NewRecordFileName));
  single.Erase();
  PutNewFileInPlace(target);
  return true;
}

bool RemoveEntry(const EntryLock&, std::int32_t number) {
  EntryReader old;
  if (!old.Open()) return false;
  const std::int64_t records = old.WholeRecords();
  if (number < 1 || number > old.Count()) {
    old.Close();
    return false;
  }

  NewFile target(NewEntryFileName);
  old.CopyRecords(0, number - 1, target.Handle(), target.Name());
  old.CopyRecords(number, records, target.Handle(), target.Name());
  old.Close();
  if (records > 1) {
    PutNewFileInPlace(target);
    return true;
  }
  EmptyRegistry(target);  // the last entry went
  return true;
}

bool ReplaceEntries(const EntryLock&, std::span<const EntryRecord> entries) {
  if (entries.size() > static_cast<std::size_t>(MaxEntries)) return false;
  if (entries.empty() && !EntryFileExists()) return true;  // empty already
  NewFile target(NewEntryFileName);
  if (entries.empty()) {
    EmptyRegistry(target);
    return true;
  }
  target.Write(entries);
  PutNewFileInPlace(target);
  return true;
}

bool UpdateEntries(const EntryLock& lock, std::span<const NumberedEntry> replaced,
                   std::span<const EntryRecord> appended) {
  EntryRewrite rewrite(lock);
  return rewrite.Finish(replaced, appended);
}
