// What the drop-file fuzz targets share: a quiet machine whose files live in memory (names
// matched without regard to case, as on the Linux machine), and the run of one reader with
// the checks every run must pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/door_state.h"
#include "base/session.h"
#include "base/stop.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "tests/support/memory_files.h"

namespace fuzzdrop {

struct DropMachine : QuietMachine<MemoryFiles> {
  DropMachine() { UseMachine(machine); }
};

inline DropMachine& Rig() {
  static DropMachine machine;
  return machine;
}

// Runs the reader on the files put in place; checks that it either returned quietly or
// stopped with exit code 0 after one message of the start-up form, leaving no file open.
inline void RunReader(void (*reader)()) {
  DropMachine& m = Rig();
  m.console.held.clear();
  bool stopped = false;
  try {
    reader();
  } catch (const DoorStopped& stop) {
    if (stop.exitCode != 0) std::abort();
    stopped = true;
  }
  const std::string& held = m.console.held;
  if (stopped && !(held.starts_with("\a\a\xFE ") && held.ends_with("\r\n"))) std::abort();
  if (!stopped && !held.empty() && !held.starts_with("\xFE ")) std::abort();
  if (m.files.OpenCount() != 0) std::abort();
}

inline void StartSession(std::string_view dropFilePath) {
  ResetDoorState();
  SessionInfo.DropFilePath = dropFilePath;
  Rig().files.Clear();
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzdrop
