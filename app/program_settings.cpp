// Lines 6 to 10 of the configuration: the text setting, two levels, two one-letter switches.
#include "app/program_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "door/command_line.h"
#include "door/runtime_error.h"
#include "door/text_file.h"

namespace {

// The value of a number text, hex digits counted as a magnitude: the shared conversion takes
// them as a 32-bit pattern, which would let $FFFFFFFF pass for -1.
bool LevelValue(std::string_view text, std::int32_t& value) {
  if (!ConvertNumber(text, value)) return false;
  const std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return true;
  std::int32_t pattern = 0;
  if (!ConvertNumber(text.substr(dollar), pattern)) return false;
  const std::int64_t magnitude = static_cast<std::uint32_t>(pattern);
  const bool negative = text.find('-') < dollar;
  if (magnitude > (negative ? 32768 : 32767)) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// A level: a whole number from -32768 to 32767; anything else is a read failure.
std::int16_t ReadLevel(TextFile& file, const Str255& fileName) {
  const std::string text = file.ReadNumberText();  // empty at the end of the file: 0
  std::int32_t value = 0;
  if (!text.empty() && (!LevelValue(text, value) || value < -32768 || value > 32767))
    RunTimeError(DosErrors::InvalidNumericFormat, "invalid number in", fileName.View());
  return static_cast<std::int16_t>(value);
}

// The first character of the next line, the empty text when the line is empty.
Str255 ReadSwitch(TextFile& file) {
  Str255 line = file.ReadLine();
  line.Truncate(1);
  return line;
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
}
