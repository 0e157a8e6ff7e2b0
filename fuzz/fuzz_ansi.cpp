// Fuzzes the local ANSI interpreter with what a caller's text may hold, on an 80x25 screen
// with the door's main window: the cursor never leaves rows 1-23, the status rows are never
// touched, and the pending sequence stays a well-formed one of at most 255 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/door_state.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "terminal/ansi_interpreter.h"

namespace {

using FuzzMachine = QuietMachine<>;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool WellFormed(const std::string& sequence) {
  if (sequence.size() > 255) return false;
  if (sequence.empty()) return true;
  if (sequence[0] != 27) return false;
  if (sequence.size() >= 2 && sequence[1] != '[') return false;
  if (sequence.size() >= 3 && !IsDigit(sequence[2])) return false;
  return std::all_of(
      sequence.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(sequence.size())),
      sequence.end(), [](char c) { return IsDigit(c) || c == ';'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  UseMachine(fuzz.machine);
  fuzz.screen = ScreenMemory();
  ResetDoorState();

  // A status area to guard, in its own colour, as start-up leaves it.
  fuzz.screen.SetWindow({1, 24, 80, 25});
  fuzz.screen.ClearWindow(0x70);
  for (char c : std::string(" Status rows 24 and 25"))
    fuzz.screen.WriteChar(static_cast<std::uint8_t>(c), 0x70);
  fuzz.screen.SetWindow({1, 1, 80, 23});
  const auto before = fuzz.screen.Cells();
  const std::vector<std::uint8_t> status(before.begin() + 23 * 160, before.end());

  for (std::size_t i = 0; i < size; ++i) {
    LocalWriteChar(data[i]);
    const CursorPosition at = fuzz.screen.Cursor();
    Check(at.column >= 1 && at.column <= 80 && at.row >= 1 && at.row <= 23);
    Check(fuzz.screen.AbsoluteRow() <= 23);
    Check(WellFormed(Interpreter.AnsiSequence));
  }
  Check(fuzz.screen.CurrentWindow() == (Window{1, 1, 80, 23}));
  const auto cells = fuzz.screen.Cells();  // a scroll may have moved them
  Check(std::equal(status.begin(), status.end(), cells.begin() + 23 * 160));
  return 0;
}
