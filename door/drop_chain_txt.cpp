// CHAIN.TXT, the WWIV format, read as WWIV itself writes it: the seconds left carry a
// fraction ("    2777.00") and a local session gives "KB" for its speed.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
constexpr DropFileText ChainTxt{
    "CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT not found!", "CHAIN.TXT!", "ERROR reading from file: ",
    "CHAIN.TXT!"};

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A plain number, or a decimal one whose fraction is dropped: "2777.00" is 2777.
std::int32_t Seconds(DropLines& file) {
  const std::string run = file.NumberText();
  std::int32_t value = 0;
  if (run.empty() || ConvertNumber(run, value)) return value;
  const std::size_t point = run.find('.');
  const std::string_view whole = std::string_view(run).substr(0, point);
  if (point != std::string::npos && !whole.empty() && whole.find('$') == std::string_view::npos &&
      AllDigits(std::string_view(run).substr(point + 1)) && ConvertNumber(whole, value))
    return value;
  file.Fail();
  return 0;
}

// A speed, or "KB": the keyboard, a local session.
std::int32_t Speed(DropLines& file) {
  const std::string run = file.NumberText();
  std::int32_t value = 0;
  if (run.empty() || run == "KB") return 0;
  if (ConvertNumber(run, value)) return value;
  file.Fail();
  return 0;
}
}  // namespace

void ReadChainTxt() {
  DropLines file(ChainTxt);
  Session& s = SessionInfo;
  file.Skip();
  s.UserAlias = file.Text();
  s.UserName = file.Text();
  file.Skip(7);
  s.SecurityLevel = file.Number16();
  file.Skip(2);
  s.AnsiEnabled = file.Flag("1");
  file.Skip();
  s.MinutesLeft = static_cast<std::int16_t>(Low16(Seconds(file)) / 60);
  file.Skip(3);
  s.BaudRate = Speed(file);
  s.ComPort = file.Number16();
  file.Finish();
}
