// Reading the door's text files line by line: the configuration, the lock-out list and the
// drop files. A line ends at CR LF, at CR, or at a lone LF (Linux editors and BBS hosts write
// LF alone); the byte 1Ah ends the file. Past the end, texts are empty and numbers 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "platform/dos_error.h"

class TextFile {
 public:
  // Reads the whole file; the door's text files are small. 0 or the DOS error; when the
  // file opened but a read failed, ReadFailed() tells so.
  [[nodiscard]] DosError Open(std::string_view name);
  // The same, telling a failed open (the result) from a failed read or close (readError), as
  // the drop-file readers report them apart. After a read error the image is empty.
  [[nodiscard]] DosError Open(std::string_view name, DosError& readError);
  bool ReadFailed() const { return readFailed_; }
  // For tests and tools: a file image in memory.
  void OpenBytes(std::string_view bytes);

  bool AtEnd() const { return at_ >= bytes_.size(); }
  // The line's characters up to its end, cut to 255; the rest and the line end are consumed.
  Str255 ReadLine();
  void SkipLine() { (void)ReadLine(); }
  // Bytes 0 to 32 are skipped across lines, then the run of bytes above 32 is converted
  // (see ConvertNumber) and the rest of its line is consumed. At the end of the file: 0, true.
  // False when the run does not convert; value is then 0.
  bool ReadNumber(std::int32_t& value);
  // What ReadNumber converts: the run of bytes above 32 after skipping bytes 0 to 32 across
  // lines; the rest of its line is consumed. Empty at the end of the file.
  std::string ReadNumberText();

 private:
  void ConsumeLineEnd();
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool readFailed_ = false;
};
