// The rewrite's new file; see new_entry_file.h.
#include "app/new_entry_file.h"

#include <vector>

#include "platform/machine.h"
#include "terminal/runtime_error.h"

// Only a view of the name is kept: its text must outlive the object, whose destructor may erase by
// it.
NewFile::NewFile(std::string_view name) : name_(name) {
  CheckFile(DosFiles().Create(name, handle_), "cannot create", name);
}

NewFile::NewFile(std::string_view name, DosError& error) : name_(name) {
  error = DosFiles().Create(name, handle_);
  if (error != DosErrors::None) {
    // The destructor then neither closes a handle never opened nor erases a file this object did
    // not create.
    open_ = false;
    gone_ = true;
  }
}

NewFile::~NewFile() {
  // Results are dropped: during a stop's unwinding, a second exception leaving here would end the
  // process.
  if (open_) (void)DosFiles().Close(handle_);
  if (!gone_) (void)DosFiles().Erase(name_);
}

void NewFile::Write(const EntryRecord& entry) {
  const EntryBytes bytes = EncodeEntry(entry);
  CheckFile(DosFiles().Write(handle_, bytes), "cannot write", name_);
}

void NewFile::Write(std::span<const EntryRecord> entries) {
  std::vector<std::uint8_t> block;
  block.reserve(static_cast<std::size_t>(CopyBlockRecords) * EntryRecordSize);
  // 1300 entries go out as 512, 512 and 276; an empty span writes nothing.
  for (std::size_t at = 0; at < entries.size();) {
    block.clear();
    for (std::size_t n = 0; n < static_cast<std::size_t>(CopyBlockRecords) && at < entries.size();
         ++n, ++at) {
      const EntryBytes bytes = EncodeEntry(entries[at]);
      block.insert(block.end(), bytes.begin(), bytes.end());
    }
    CheckFile(DosFiles().Write(handle_, block), "cannot write", name_);
  }
}

void NewFile::Seek(std::int64_t offset) {
  CheckFile(DosFiles().Seek(handle_, offset), "cannot write", name_);
}

void NewFile::Sync() { CheckFile(DosFiles().Sync(handle_), "cannot flush", name_); }

void NewFile::Close() {
  // Cleared first, so after a failed close the destructor only erases.
  open_ = false;
  CheckFile(DosFiles().Close(handle_), "cannot close", name_);
}

void NewFile::Erase() {
  CheckFile(DosFiles().Erase(name_), "cannot erase", name_);
  gone_ = true;
}

void NewFile::RenameTo(std::string_view to) {
  CheckFile(DosFiles().Rename(name_, to), "cannot rename", name_);
  gone_ = true;
}

void PutNewFileInPlace(NewFile& file) {
  // Flushed before the rename, so the registry's name never passes to unflushed data.
  file.Sync();
  file.Close();
  file.RenameTo(EntryFileName);
  // Flushes the rename itself; on failure the new registry stays, gone_ being set.
  CheckFile(DosFiles().SyncDirectoryOf(EntryFileName), "cannot flush", EntryFileName);
}
