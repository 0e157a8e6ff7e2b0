// The sysop's keys at the local keyboard: an extended key runs its action and gives 0, so
// it never reaches the application; an ordinary key is passed through. No state.
#include "sysop/local_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/session.h"
#include "base/stop.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "sysop/chat_mode.h"
#include "sysop/drop_to_dos.h"
#include "sysop/status_line.h"

namespace {

// Held at the ends of 16 bits: a wrap would turn a caller's last minutes into a day's worth.
void ChangeMinutesLeft(int minutes) {
  SessionInfo.MinutesLeft = static_cast<std::int16_t>(
      std::clamp<int>(SessionInfo.MinutesLeft + minutes, std::numeric_limits<std::int16_t>::min(),
                      std::numeric_limits<std::int16_t>::max()));
}

void RunSysopKey(std::uint8_t scanCode) {
  switch (scanCode) {
    case ScanCodes::AltD:  // drop to a shell and come back
      DropToDos();
      break;
    case ScanCodes::F6:  // take five minutes
      ChangeMinutesLeft(-5);
      DrawStatusLine(false);
      break;
    case ScanCodes::F7:  // give five minutes
      ChangeMinutesLeft(5);
      DrawStatusLine(false);
      break;
    case ScanCodes::F9:  // end the door at once, with no message
      StopDoor(0, "the sysop's F9");
    case ScanCodes::F10:  // chat with the caller, unless a chat is already running
      if (!SessionInfo.ChatActive) ChatMode();
      break;
    case ScanCodes::Home:  // switch between the caller's data and the key summary
      SessionInfo.HelpLineShown = !SessionInfo.HelpLineShown;
      DrawStatusLine(true);
      break;
    default:  // every other extended key is swallowed
      break;
  }
}

}  // namespace

std::uint8_t HandleLocalKey() {
  const std::uint8_t key = ReadKey();
  if (key != 0) return key;
  // The scan code comes with the 0; a lone 0 is swallowed rather than waited on.
  if (KeyPressed()) RunSysopKey(ReadKey());
  return 0;
}
