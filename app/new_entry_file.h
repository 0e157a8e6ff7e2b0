// The new file a rewrite of the registry builds beside SKARNV.DAT before it takes its place.
// When the door stops half way it is closed and erased quietly: a failed rewrite leaves the
// disk as full as it found it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/entry_file.h"
#include "platform/files.h"

// Records moved per read and write while copying: large transfers keep a full registry's
// rewrite near the speed of a plain file copy.
inline constexpr std::int64_t CopyBlockRecords = 512;

class NewFile {
 public:
  // Created, or the run-time error.
  explicit NewFile(std::string_view name);
  // Created if it can be; error says why not, and a file that was not created is left alone.
  NewFile(std::string_view name, DosError& error);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  FileHandle Handle() const { return handle_; }
  std::string_view Name() const { return name_; }
  void Write(const EntryRecord& entry);
  // Many records, encoded and written CopyBlockRecords at a time.
  void Write(std::span<const EntryRecord> entries);
  // The next bytes go at offset, from the start of the file.
  void Seek(std::int64_t offset);
  void Sync();
  void Close();
  // Closed; erased now, or renamed to what it was built for.
  void Erase();
  void RenameTo(std::string_view to);

 private:
  std::string_view name_;
  FileHandle handle_ = -1;
  bool open_ = true;
  bool gone_ = false;
};

// The new registry is complete in the file: on disk, then in place with one rename.
void PutNewFileInPlace(NewFile& file);
