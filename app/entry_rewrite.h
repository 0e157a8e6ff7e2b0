// One rewrite of the registry whose changes are worked out from the registry itself: each
// whole record is read once, shown to the caller and copied to the new file in the same pass,
// so that the entries are not read again for the copy. Finish then writes the changes over
// the copy and puts the file in place as every rewrite does; without Finish the new file goes
// and SKARNV.DAT stays as it is. A failure to create or write the new file while copying is
// raised by Finish, so a rewrite that turns out to change nothing never fails on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "app/entry_file.h"
#include "app/new_entry_file.h"

class EntryRewrite {
 public:
  // Opens SKARNV.DAT, if there is one, under the caller's lock.
  explicit EntryRewrite(const EntryLock& lock);
  EntryRewrite(const EntryRewrite&) = delete;
  EntryRewrite& operator=(const EntryRewrite&) = delete;

  // Whole records in SKARNV.DAT, uncapped; 0 without it.
  std::int64_t Records() const { return records_; }
  // Copies every record, once, passing each block of whole records to look as it is read.
  void CopyAll(const std::function<void(std::span<const std::uint8_t> records)>& look);
  // Entry index (from 0) as SKARNV.DAT holds it.
  EntryRecord Read(std::int64_t index);
  // Each numbered entry (numbers ascending, 1 to Records()) takes the record given and the
  // appended records follow the last. False, with nothing written, when a number is not an
  // entry or the result would hold more than MaxEntries.
  bool Finish(std::span<const NumberedEntry> replaced, std::span<const EntryRecord> appended);

 private:
  EntryReader old_;
  std::int64_t records_ = 0;
  std::int64_t copied_ = 0;            // records in the new file so far
  DosError failed_ = DosErrors::None;  // what creating or copying into the new file met
  std::string_view failedWhat_;
  std::optional<NewFile> target_;
};
