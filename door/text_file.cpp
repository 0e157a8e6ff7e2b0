// Line, text and number reading over a file read one block at a time.
#include "door/text_file.h"

#include <algorithm>

#include "platform/machine.h"

// Serves text from one block that Peek refills from the DOS handle or the memory image. ReadLine
// and ReadNumberText step through it with Peek and Next, so a line may span blocks. Once ended_ is
// set nothing more is loaded, and a read failure stays in readError_ until Reset.
TextFile::~TextFile() {
  if (open_) (void)DosFiles().Close(handle_);
}

void TextFile::Reset() {
  if (open_) (void)DosFiles().Close(handle_);
  at_ = filled_ = 0;
  memory_.clear();
  fromMemory_ = open_ = ended_ = false;
  handle_ = -1;
  readError_ = DosErrors::None;
}

DosError TextFile::Open(std::string_view name) {
  Reset();
  if (DosError error = DosFiles().Open(name, OpenMode::Read, handle_)) return error;
  open_ = true;
  return DosErrors::None;
}

DosError TextFile::Close() {
  ended_ = true;
  if (!open_) return readError_;
  open_ = false;
  const DosError closed = DosFiles().Close(handle_);
  return readError_ != DosErrors::None ? readError_ : closed;
}

void TextFile::OpenBytes(std::string_view bytes) {
  Reset();
  memory_.assign(bytes.begin(), bytes.end());
  fromMemory_ = true;
}

int TextFile::Peek() {
  // Tested before ended_, so bytes ahead of an end-of-file byte still come out: a block of "AB",
  // 1Ah, "C" gets filled_ 2 and ended_ true, yet A and B are delivered before -1.
  if (at_ < filled_) return block_[at_];
  if (ended_) return -1;
  at_ = 0;
  filled_ = 0;
  if (fromMemory_) {
    filled_ = std::min(block_.size(), memory_.size());
    std::copy_n(memory_.begin(), filled_, block_.begin());
    memory_.erase(0, filled_);
  } else if (open_) {
    if (DosError error = DosFiles().Read(handle_, block_, filled_)) {
      readError_ = error;
      filled_ = 0;
    }
  }
  // Everything from the end-of-file byte on is not part of the text.
  const auto end = std::find(block_.begin(), block_.begin() + filled_, 0x1A);
  if (end != block_.begin() + filled_) {
    filled_ = static_cast<std::size_t>(end - block_.begin());
    ended_ = true;
  }
  if (filled_ == 0) {
    ended_ = true;
    return -1;
  }
  return block_[at_];
}

bool TextFile::Spend(std::size_t& spent) {
  // Dropping the block as well as setting ended_ makes the next Peek return -1 at once.
  if (++spent <= TextLineReadLimit) return true;
  readError_ = DosErrors::DiskRead;
  ended_ = true;
  at_ = filled_ = 0;
  return false;
}

bool TextFile::AtEnd() { return Peek() < 0; }

void TextFile::ConsumeLineEnd() {
  const int c = Peek();
  if (c == 13) {
    Next();
    // Peek may load the next block here, so a CR LF split between two blocks still counts as one
    // line end.
    if (Peek() == 10) Next();
  } else if (c == 10) {
    Next();
  }
}

Str255 TextFile::ReadLine() {
  Str255 line;
  std::size_t spent = 0;
  for (int c = Peek(); c >= 0 && c != 13 && c != 10; c = Peek()) {
    if (!Spend(spent)) return line;
    if (line.Length() < 255) line.Append(static_cast<char>(c));
    Next();
  }
  ConsumeLineEnd();
  return line;
}

std::string TextFile::ReadNumberText() {
  std::size_t spent = 0;
  // The test for c >= 0 matters because the end mark -1 is also below 32.
  for (int c = Peek(); c >= 0 && c <= 32; c = Peek()) {
    if (!Spend(spent)) return {};
    Next();
  }
  std::string run;
  for (int c = Peek(); c > 32; c = Peek()) {
    if (!Spend(spent)) return {};
    if (run.size() < 255) run.push_back(static_cast<char>(c));
    Next();
  }
  if (run.empty()) return run;
  // For "12 abc" the run is "12", and the next read starts on the following line.
  SkipLine();
  return run;
}

bool TextFile::ReadNumber(std::int32_t& value) {
  value = 0;
  const std::string run = ReadNumberText();
  // An empty run is a plain end of file or a read failure; only readError_ tells them apart.
  if (run.empty()) return readError_ == DosErrors::None;
  if (!ConvertNumber(run, value)) {
    value = 0;
    return false;
  }
  return true;
}
