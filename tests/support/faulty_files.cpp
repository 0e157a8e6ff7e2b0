// The faults of FaultyFiles, checked before each call is passed on.
#include "tests/support/faulty_files.h"

#include "tests/support/memory_files.h"

// Passes file calls on to another file layer after checking them against planned faults. A checked
// call goes first through Injected, which counts it and picks an error; an injected error keeps
// the call from the layer beneath, except in Close, which is passed on regardless. Create and Open
// record the name behind a handle so that later calls on it can be matched by name, and Close
// drops the record. Write applies two further limits after the injected faults: short writes and
// the room left.
void FaultyFiles::FailNth(Operation operation, int nth, DosError error) {
  faults_.push_back({operation, nth, error, {}});
}

void FaultyFiles::FailEvery(Operation operation, DosError error,
                            std::function<bool(const FileCall&)> rule) {
  // Counts start at 1, so an nth of 0 can mark a fault that is decided by its rule instead of by
  // number.
  faults_.push_back({operation, 0, error, std::move(rule)});
}

void FaultyFiles::ShortWriteNth(int nth, std::size_t kept, DosError error) {
  shortWrites_.push_back({nth, kept, error});
}

void FaultyFiles::NotRegularFile(std::string_view name) {
  const auto named = [folded = FoldedFileName(name)](const FileCall& call) {
    return FoldedFileName(call.name) == folded;
  };
  FailEvery(Operation::Create, DosErrors::AccessDenied, named);
  FailEvery(Operation::Open, DosErrors::AccessDenied, named);
}

// Since the counts stay, a later FailNth still numbers from the first call: after three writes,
// the next one is the 4th.
void FaultyFiles::Heal() {
  faults_.clear();
  shortWrites_.clear();
  room_.reset();
}

DosError FaultyFiles::Injected(Operation operation, FileCall call) {
  // Counted before any fault is looked at, so failed calls have numbers too. With FailNth(Write,
  // 2) the second write fails and a retry passes as the third.
  call.nth = ++calls_[static_cast<int>(operation)];
  for (const Fault& fault : faults_) {
    if (fault.operation != operation) continue;
    // Faults are tried in the order they were added, and the first match gives the error.
    if (fault.nth == call.nth || (fault.nth == 0 && (!fault.rule || fault.rule(call))))
      return fault.error;
  }
  return DosErrors::None;
}

std::string_view FaultyFiles::NameOf(FileHandle handle) const {
  const auto found = names_.find(handle);
  // A handle with no record gives an empty view. Otherwise the view points into names_ and holds
  // only until that entry is erased.
  return found == names_.end() ? std::string_view() : std::string_view(found->second);
}

DosError FaultyFiles::Create(std::string_view name, FileHandle& handle) {
  if (DosError e = Injected(Operation::Create, {.name = name})) return e;
  const DosError e = under_.Create(name, handle);
  if (e == DosErrors::None) names_[handle] = std::string(name);
  return e;
}

DosError FaultyFiles::Open(std::string_view name, OpenMode mode, FileHandle& handle) {
  if (DosError e = Injected(Operation::Open, {.name = name, .mode = mode})) return e;
  const DosError e = under_.Open(name, mode, handle);
  if (e == DosErrors::None) names_[handle] = std::string(name);
  // A handle from Create gets no entry here, and the lookup in Write then yields false.
  if (e == DosErrors::None) appending_[handle] = mode == OpenMode::Append;
  return e;
}

DosError FaultyFiles::Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) {
  if (DosError e = Injected(Operation::Read, {.name = NameOf(handle), .bytes = into.size()})) {
    got = 0;
    return e;
  }
  return under_.Read(handle, into, got);
}

DosError FaultyFiles::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  if (DosError e = Injected(Operation::Write, {.name = NameOf(handle), .bytes = bytes.size()}))
    return e;
  // Injected has just counted this call, so the total is this write's own number.
  const int nth = Calls(Operation::Write);
  std::size_t kept = bytes.size();
  DosError failure = DosErrors::None;
  for (const ShortWrite& cut : shortWrites_)
    if (cut.nth == nth && cut.kept < kept) kept = cut.kept, failure = cut.error;
  // Room equal to the size is enough. With 96 bytes left, a write of 200 keeps 96 and fails; the
  // next write that has bytes keeps 0 and fails too.
  if (room_ && *room_ < kept)
    kept = static_cast<std::size_t>(*room_), failure = DosErrors::DiskFull;
  if (failure != DosErrors::None && appending_[handle]) kept = 0;
  // A failing write with nothing to keep skips the layer beneath, but a successful empty write is
  // still passed on.
  if (kept > 0 || failure == DosErrors::None) {
    if (DosError e = under_.Write(handle, bytes.first(kept))) return e;
  }
  // Reached only when the layer took the bytes. kept is at most the room by now, so the unsigned
  // subtraction can't wrap.
  if (room_) *room_ -= kept;
  return failure;
}

DosError FaultyFiles::Close(FileHandle handle) {
  // Has to come before the erase, because the name passed to the rules is a view into names_.
  const DosError injected = Injected(Operation::Close, {.name = NameOf(handle)});
  names_.erase(handle);
  appending_.erase(handle);
  const DosError e = under_.Close(handle);  // the descriptor is gone either way
  return injected != DosErrors::None ? injected : e;
}

DosError FaultyFiles::Erase(std::string_view name) {
  if (DosError e = Injected(Operation::Erase, {.name = name})) return e;
  return under_.Erase(name);
}

DosError FaultyFiles::Rename(std::string_view from, std::string_view to) {
  // Rules see the old name only.
  if (DosError e = Injected(Operation::Rename, {.name = from})) return e;
  return under_.Rename(from, to);
}

DosError FaultyFiles::Sync(FileHandle handle) {
  if (DosError e = Injected(Operation::Sync, {.name = NameOf(handle)})) return e;
  return under_.Sync(handle);
}

DosError FaultyFiles::LockExclusive(FileHandle handle) {
  if (DosError e = Injected(Operation::Lock, {.name = NameOf(handle)})) return e;
  return under_.LockExclusive(handle);
}
