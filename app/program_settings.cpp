// Lines 6 to 10 of the configuration: the text setting, two levels, two one-letter switches.
#include "app/program_settings.h"

#include <cstdint>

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
  CheckFile(file.Close(), "cannot read", fileName.View());
}
