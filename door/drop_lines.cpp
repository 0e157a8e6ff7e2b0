// The steps every text drop-file reader shares: the existence test, the open, the kinds of
// line, and the reading message once the file is done.
#include "door/drop_lines.h"

#include "base/session.h"
#include "door/drop_files.h"
#include "door/startup.h"
#include "platform/machine.h"

bool FileExists(const Str255& name) {
  if (name.Empty()) return false;
  // Opened for reading and writing, as the door always did: a read-only file counts as
  // missing, and so does one the door may write but not read.
  FileHandle handle = -1;
  if (DosFiles().Open(name.View(), OpenMode::ReadWrite, handle) != DosErrors::None) return false;
  return DosFiles().Close(handle) == DosErrors::None;
}

void DropFileError(std::string_view lead, std::string_view tail) {
  std::string text(lead);
  text += UpperCase(SessionInfo.DropFilePath).View();
  text += tail;
  StartupError(text);
}

DropLines::DropLines(const DropFileText& file) : file_(file) {
  if (!FileExists(SessionInfo.DropFilePath + file.existenceName))
    DropFileError("ERROR: ", file.notFoundTail);
  if (text_.Open((SessionInfo.DropFilePath + file.openName).View()) != DosErrors::None)
    DropFileError("ERROR opening file:  ", file.openingTail);
}

Str255 DropLines::Text() {
  if (failed_) return {};
  const Str255 line = text_.ReadLine();
  // A failed read leaves nothing more to read; the values so far do not count either, as
  // the reading message stops the door.
  if (text_.ReadError() != DosErrors::None) failed_ = true;
  return line;
}

std::int32_t DropLines::Number() {
  if (failed_) return 0;
  std::int32_t value = 0;
  if (!text_.ReadNumber(value) || text_.ReadError() != DosErrors::None) failed_ = true;
  return value;
}

std::string DropLines::NumberText() {
  if (failed_) return {};
  std::string run = text_.ReadNumberText();
  if (text_.ReadError() != DosErrors::None) failed_ = true;
  return run;
}

std::int16_t DropLines::PortDigit() {
  const Str255 line = Text();
  if (line.Length() < 4 || line[3] < '0' || line[3] > '9') return 0;
  return static_cast<std::int16_t>(line[3] - '0');
}

void DropLines::Skip(int lines) {
  for (int i = 0; i < lines; ++i) (void)Text();
}

void DropLines::Finish() {
  // A failed close is reported after the lines were read and stored, as they would have
  // been before the file was closed.
  const bool closeFailed = text_.Close() != DosErrors::None;
  if (failed_ || closeFailed) DropFileError(file_.readingLead, file_.readingTail);
}
