// The registry SKARNV.DAT: records of seven 256-byte fields, entry n at (n - 1) * 1792.
// Readers keep one open file, which stays whole while other nodes rewrite; every rewrite
// holds the lock SKARNV.LCK and puts its new file in place with one atomic rename.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "platform/files.h"

inline constexpr std::size_t EntryFieldSize = 256;
inline constexpr std::size_t EntryRecordSize = 1792;
inline constexpr std::int32_t MaxEntries = 32767;  // entry numbers are 16-bit signed

inline constexpr std::string_view EntryFileName = "SKARNV.DAT";
inline constexpr std::string_view NewRecordFileName = "SKARNV.$$$";
inline constexpr std::string_view NewEntryFileName = "SKARNV.%%%";
inline constexpr std::string_view EntryLockName = "SKARNV.LCK";

struct EntryRecord {
  Str255 OwnerName;   // offset 0
  Str255 Answer1;     // 256
  Str255 EntryPhone;  // 512
  Str255 Answer2;     // 768
  Str255 Answer3;     // 1024
  Str255 Answer4;     // 1280
  Str255 Answer5;     // 1536

  friend bool operator==(const EntryRecord&, const EntryRecord&) = default;
};

using EntryBytes = std::array<std::uint8_t, EntryRecordSize>;

// Each field as length byte and text; the bytes after the text are written as zeros.
EntryBytes EncodeEntry(const EntryRecord& entry);
// Reads each field's text by its length byte; whatever follows the text is ignored.
EntryRecord DecodeEntry(std::span<const std::uint8_t, EntryRecordSize> bytes);

// SKARNV.DAT opened for reading. Its whole records are the entries: a partial record at the
// end (a file not written by this door) is ignored. Closed quietly if the door stops while
// the file is open.
class EntryReader {
 public:
  EntryReader() = default;
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // False when there is no SKARNV.DAT (also when another node removed it a moment ago).
  bool Open();
  // Entries in the file, at most MaxEntries.
  std::int32_t Count() const {
    return static_cast<std::int32_t>(records_ < MaxEntries ? records_ : MaxEntries);
  }
  // Entry number, 1 to Count().
  EntryRecord Read(std::int32_t number);
  // Whether Read of entry number takes it from what is already read, without the file.
  bool Holds(std::int32_t number) const;
  // Whole records from entry number first on, as many as bytes holds, in one read.
  void ReadRecords(std::int32_t first, std::span<std::uint8_t> bytes);
  void Close();
  // Reads whole records from first (from 0) into bytes, whose size is a number of records.
  void ReadRecords(std::int64_t first, std::span<std::uint8_t> bytes);
  // Copies records first to last - 1 (from 0, whole records only) to the end of another file.
  void CopyRecords(std::int64_t first, std::int64_t last, FileHandle to, std::string_view toName);
  std::int64_t WholeRecords() const { return records_; }

 private:
  FileHandle handle_ = -1;
  bool open_ = false;
  std::int64_t records_ = 0;  // whole records, uncapped
  // Records read ahead of the one asked for: a listing goes first to last, and one read for
  // a block of them costs what one read for each would.
  std::vector<std::uint8_t> ahead_;
  std::int64_t aheadFirst_ = 0;  // the record at the front of ahead_, from 0
};

// The exclusive lock on SKARNV.LCK (created when missing, never removed), held for a whole
// rewrite; waits while another node holds it, with the door's ends live.
class EntryLock {
 public:
  EntryLock();
  ~EntryLock();
  EntryLock(const EntryLock&) = delete;
  EntryLock& operator=(const EntryLock&) = delete;

 private:
  void WaitForLock();
  FileHandle handle_ = -1;
};

// True when SKARNV.DAT exists. Anything else of that name (a directory, a FIFO) is found by
// the search as well and fails to open: the run-time error, for reading, deleting and adding.
bool EntryFileExists();
// The number of entries now; 0 without SKARNV.DAT.
std::int32_t EntryCount();
// The record becomes the last entry. False, with nothing written, when the registry is full.
bool AppendEntry(const EntryRecord& entry);
// The registry becomes exactly these entries, in this order, in one rewrite under the caller's
// lock; no entries leave no SKARNV.DAT. False, with nothing written, for more than MaxEntries.
bool ReplaceEntries(const EntryLock& lock, std::span<const EntryRecord> entries);
// Each numbered entry (numbers ascending, 1 to the number of entries) takes the record given
// and the appended records follow the last, in one rewrite under the caller's lock that copies
// the other entries as they are. False, with nothing written, when a number is not an entry
// or the result would hold more than MaxEntries.
struct NumberedEntry {
  std::int32_t number = 0;
  EntryRecord entry;
};
bool UpdateEntries(const EntryLock& lock, std::span<const NumberedEntry> replaced,
                   std::span<const EntryRecord> appended);
// Entry n (1 to the number of entries) is gone; later entries move down by one. Runs under
// the caller's lock so that the entry checked is the entry removed. False when there is no
// entry n.
bool RemoveEntry(const EntryLock& lock, std::int32_t number);
