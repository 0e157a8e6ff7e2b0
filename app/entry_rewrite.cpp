// The rewrite that reads the registry once; see entry_rewrite.h.
#include "app/entry_rewrite.h"

#include <algorithm>
#include <vector>

#include "platform/machine.h"
#include "terminal/runtime_error.h"

// The lock parameter is not used in the body; it makes the caller hold an EntryLock before a
// rewrite can begin. A failure to create the new file stays in failed_ until Finish, and
// failedWhat_ counts only when failed_ is set.
EntryRewrite::EntryRewrite(const EntryLock&) {
  if (old_.Open()) records_ = old_.WholeRecords();
  target_.emplace(NewEntryFileName, failed_);
  failedWhat_ = "cannot create";
}

void EntryRewrite::CopyAll(const std::function<void(std::span<const std::uint8_t> records)>& look) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(CopyBlockRecords, records_)) *
                                  EntryRecordSize);
  // Starts at copied_, so a second call after a full pass reads and shows nothing.
  for (std::int64_t at = copied_; at < records_;) {
    const std::int64_t count = std::min(CopyBlockRecords, records_ - at);
    const std::span<std::uint8_t> part(block.data(),
                                       static_cast<std::size_t>(count) * EntryRecordSize);
    old_.ReadRecords(at, part);
    look(part);
    // A write that fails stops the copy but not the reading: the caller still sees every
    // entry, and the failure counts only if there is something to write.
    if (failed_ == DosErrors::None) {
      failed_ = DosFiles().Write(target_->Handle(), part);
      failedWhat_ = "cannot write";
    }
    at += count;
  }
  copied_ = records_;
}

EntryRecord EntryRewrite::Read(std::int64_t index) {
  return old_.Read(static_cast<std::int32_t>(index + 1));
}

bool EntryRewrite::Finish(std::span<const NumberedEntry> replaced,
                          std::span<const EntryRecord> appended) {
  std::int64_t at = 0;
  for (const NumberedEntry& change : replaced) {
    // Since at holds the previous number, starting from 0, this refuses 0, negatives, duplicates
    // and descending numbers: 2, 5, 5 stops at the second 5.
    if (change.number <= at || change.number > records_) return false;
    at = change.number;
  }
  const std::int64_t total = records_ + static_cast<std::int64_t>(appended.size());
  if (total > MaxEntries) return false;
  // With no records the loop above has already refused any replacement, so nothing is left to
  // write.
  if (total == 0) return true;  // empty already
  // Replacements overwrite records in the copy, so it must be complete first, even if the caller
  // never ran CopyAll.
  if (copied_ < records_) CopyAll([](std::span<const std::uint8_t>) {});
  CheckFile(failed_, failedWhat_, NewEntryFileName);
  old_.Close();
  NewFile& target = *target_;
  for (const NumberedEntry& change : replaced) {
    // Entry 3 starts at 2 * 1792 = 3584.
    target.Seek((change.number - 1) * static_cast<std::int64_t>(EntryRecordSize));
    target.Write(change.entry);
  }
  // The replacements moved the position; appended records belong right after the last whole one.
  target.Seek(records_ * static_cast<std::int64_t>(EntryRecordSize));
  target.Write(appended);
  PutNewFileInPlace(target);
  return true;
}
