// Line, text and number reading over a file image held in memory.
#include "door/text_file.h"

#include <algorithm>

#include "platform/machine.h"

DosError TextFile::Open(std::string_view name) {
  DosError readError = DosErrors::None;
  if (DosError error = Open(name, readError)) return error;
  return readError;
}

DosError TextFile::Open(std::string_view name, DosError& readError) {
  bytes_.clear();
  at_ = 0;
  readFailed_ = false;
  readError = DosErrors::None;
  Files& files = DosFiles();
  FileHandle handle = -1;
  if (DosError error = files.Open(name, OpenMode::Read, handle)) return error;
  std::uint8_t chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (DosError error = files.Read(handle, chunk, got)) {
      readFailed_ = true;
      bytes_.clear();
      (void)files.Close(handle);
      readError = error;
      return DosErrors::None;
    }
    bytes_.insert(bytes_.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (DosError error = files.Close(handle)) readError = error;
  // Everything from the end-of-file byte on is not part of the text.
  bytes_.erase(std::find(bytes_.begin(), bytes_.end(), 0x1A), bytes_.end());
  return DosErrors::None;
}

void TextFile::OpenBytes(std::string_view bytes) {
  bytes_.assign(bytes.begin(), bytes.end());
  bytes_.erase(std::find(bytes_.begin(), bytes_.end(), 0x1A), bytes_.end());
  at_ = 0;
}

void TextFile::ConsumeLineEnd() {
  if (at_ >= bytes_.size()) return;
  if (bytes_[at_] == 13) {
    ++at_;
    if (at_ < bytes_.size() && bytes_[at_] == 10) ++at_;
  } else if (bytes_[at_] == 10) {
    ++at_;
  }
}

Str255 TextFile::ReadLine() {
  Str255 line;
  while (at_ < bytes_.size() && bytes_[at_] != 13 && bytes_[at_] != 10) {
    line.Append(static_cast<char>(bytes_[at_]));
    ++at_;
  }
  ConsumeLineEnd();
  return line;
}

std::string TextFile::ReadNumberText() {
  while (at_ < bytes_.size() && bytes_[at_] <= 32) ++at_;
  std::string run;
  if (at_ >= bytes_.size()) return run;
  while (at_ < bytes_.size() && bytes_[at_] > 32) run.push_back(static_cast<char>(bytes_[at_++]));
  SkipLine();
  return run;
}

bool TextFile::ReadNumber(std::int32_t& value) {
  value = 0;
  const std::string run = ReadNumberText();
  if (run.empty()) return true;
  if (!ConvertNumber(run, value)) {
    value = 0;
    return false;
  }
  return true;
}
