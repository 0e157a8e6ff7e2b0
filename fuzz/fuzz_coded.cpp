// Coded texts with random fields, fields that insert one another among them, on a quiet
// local machine: the scan must end, within the bounds on nesting and insertions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/door_state.h"
#include "base/session.h"
#include "base/settings.h"
#include "base/stop.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "terminal/ansi_interpreter.h"
#include "text/coded_text.h"

namespace {

// A key is always waiting, so a pause code never waits; counts what was read.
struct ReadyKeyboard final : Keyboard {
  bool KeyPressed() override { return true; }
  std::uint8_t ReadKey() override {
    ++reads;
    return 'k';
  }
  std::size_t reads = 0;
};

using FuzzMachine = QuietMachine<LinuxFiles, ReadyKeyboard>;

// Cuts the next piece of the input up to a 0 byte.
Str255 Piece(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view piece = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return Str255(piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine* m = [] {
    auto* made = new FuzzMachine;
    UseMachine(made->machine);
    return made;
  }();
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  ResetDoorState();
  SessionInfo.AnsiEnabled = (data[0] & 1) != 0;
  Settings.BellEnabled = (data[0] & 2) != 0 ? "Y" : "N";
  const Str255 text = Piece(rest);
  SessionInfo.CallingFrom = Piece(rest);
  SessionInfo.PhoneNumber = Piece(rest);
  SessionInfo.UserName = Piece(rest);
  SessionInfo.UserAlias = Piece(rest);
  SessionInfo.FirstName = Piece(rest);
  SessionInfo.SysopName = Piece(rest);
  SessionInfo.BbsName = Piece(rest);
  m->keyboard.reads = 0;

  try {
    WriteCodedLn(text);
  } catch (const DoorStopped&) {
    // the input watch may end the door during a pause code; that is an end, not a fault
  }

  // At most every text scanned (the outer one and each insertion) is all pause codes.
  const std::size_t mostKeys = (MaxFieldInsertions + 1) * (Str255::Capacity / 3 + 1);
  if (m->keyboard.reads > mostKeys) std::abort();
  if (CodedText.CodeForeground < 0 || CodedText.CodeForeground > 15) std::abort();
  if (CodedText.CodeBackground < 0 || CodedText.CodeBackground > 7) std::abort();
  return 0;
}
