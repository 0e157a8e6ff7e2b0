// Lines 6 to 11 of the configuration: the text setting, two levels, two one-letter switches,
// and what a caller gives for a board's address.
#include "app/program_settings.h"

#include <cstdint>
#include <string_view>

#include "base/settings.h"
#include "door/command_line.h"
#include "door/text_file.h"
#include "terminal/runtime_error.h"

namespace {

// A level: a whole number from -32768 to 32767; anything else is a read failure.
std::int16_t ReadLevel(TextFile& file, const Str255& fileName) {
  std::int32_t value = 0;
  const bool converted = file.ReadNumber(value);
  CheckFile(file.ReadError(), "cannot read", fileName.View());
  if (!converted || value < -32768 || value > 32767)
    RunTimeError(DosErrors::InvalidNumericFormat, "invalid number in", fileName.View());
  return static_cast<std::int16_t>(value);
}

// The first character of the next line, the empty text when the line is empty.
Str255 ReadSwitch(TextFile& file) {
  Str255 line = file.ReadLine();
  line.Truncate(1);
  return line;
}

// Line 11, which configurations older than net addresses do not have: missing or empty is
// PHONE. Letter case and surrounding blanks do not count; any other word is refused like a
// level that is not a number, rather than a typo silently keeping phone numbers.
BoardAddressKind ReadAddressKind(TextFile& file, const Str255& fileName) {
  const Str255 line = file.ReadLine();
  std::string_view word = line.View();
  CheckFile(file.ReadError(), "cannot read", fileName.View());
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!word.empty() && blank(word.front())) word.remove_prefix(1);
  while (!word.empty() && blank(word.back())) word.remove_suffix(1);
  const Str255 upper = UpperCase(Str255(word));
  if (upper.Empty() || upper == "PHONE") return BoardAddressKind::Phone;
  if (upper == "NET") return BoardAddressKind::Net;
  if (upper == "BOTH") return BoardAddressKind::Both;
  RunTimeError(DosErrors::InvalidNumericFormat, "line 11 is not PHONE, NET or BOTH in",
               fileName.View());
}

}  // namespace

void ReadProgramSettings() {
  const Str255 fileName = ParamStr(1);
  TextFile file;
  CheckFile(file.Open(fileName.View()), "cannot read", fileName.View());
  for (int line = 1; line <= 5; ++line) file.SkipLine();
  Settings.TextSetting = file.ReadLine();
  Settings.MinAddLevel = ReadLevel(file, fileName);
  Settings.SysopLevel = ReadLevel(file, fileName);
  Settings.DeleteEnabled = ReadSwitch(file);
  Settings.BellEnabled = ReadSwitch(file);
  Settings.AddressKind = ReadAddressKind(file, fileName);
  CheckFile(file.Close(), "cannot read", fileName.View());
}
