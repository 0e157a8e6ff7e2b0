// Reading the door's text files line by line: the configuration, the lock-out list and the
// drop files. A line ends at CR LF, at CR, or at a lone LF (Linux editors and BBS hosts write
// LF alone); the byte 1Ah ends the file. Past the end, texts are empty and numbers 0.
// The file is read in small blocks as far as the reader goes, never held whole: a huge or
// endless file costs one block of memory and, per line, a bounded amount of reading.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "platform/dos_error.h"
#include "platform/files.h"

// The most one line (or the blanks before a number) may cost to read past: a longer one
// is a read failure, so a file of one endless line cannot keep the door reading.
inline constexpr std::size_t TextLineReadLimit = 1 << 20;

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // a file still open is closed quietly (the door stopped half way)
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the file for reading; 0 or the DOS error of the open.
  [[nodiscard]] DosError Open(std::string_view name);
  // The first read failure, else the result of closing. Reading ends at a read failure:
  // from there on the file reads as ended.
  [[nodiscard]] DosError Close();
  DosError ReadError() const { return readError_; }
  // For tests and tools: a file image in memory.
  void OpenBytes(std::string_view bytes);

  bool AtEnd();
  // The line's characters up to its end, cut to 255; the rest and the line end are consumed.
  Str255 ReadLine();
  void SkipLine() { (void)ReadLine(); }
  // Bytes 0 to 32 are skipped across lines, then the run of bytes above 32 is converted
  // (see ConvertNumber) and the rest of its line is consumed. At the end of the file: 0, true.
  // False when the run does not convert; value is then 0.
  bool ReadNumber(std::int32_t& value);
  // What ReadNumber converts: the run of bytes above 32 after skipping bytes 0 to 32 across
  // lines (cut to 255, as no longer run converts); the rest of its line is consumed. Empty
  // at the end of the file.
  std::string ReadNumberText();

 private:
  void Reset();
  // The byte at the reading point, reading the next block when needed; -1 at the end.
  int Peek();
  void Next() { ++at_; }
  // Counts one byte read past within the current line; false (a read failure) beyond the limit.
  bool Spend(std::size_t& spent);
  void ConsumeLineEnd();

  std::array<std::uint8_t, 4096> block_{};
  std::size_t at_ = 0, filled_ = 0;
  std::string memory_;  // the image of OpenBytes
  bool fromMemory_ = false;
  FileHandle handle_ = -1;
  bool open_ = false;
  bool ended_ = false;  // the file's end, an end-of-file byte or a read failure was reached
  DosError readError_ = DosErrors::None;
};
