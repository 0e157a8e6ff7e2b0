// Alt+D: save the screen, tell the caller, run the command interpreter with the local
// screen out of the way, give the directory back, restore and repaint both screens.
#include "sysop/drop_to_dos.h"

#include <string>

#include "base/current_attr.h"
#include "base/session.h"
#include "platform/machine.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/runtime_error.h"
#include "terminal/serial.h"

void DropToDos() {
  const CursorPosition cursor = Screen().Cursor();
  const std::int16_t foreground = CurrentForeground(), background = CurrentBackground();
  SaveScreenRect(1, 1, ScreenColumns, ScreenRows, Shell.ShellScreen);

  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn("Your sysop has dropped to DOS.....");

  // There are no drives here: the directory alone is the place to come back to.
  std::string directory;
  const bool remembered = DosFiles().CurrentDirectory(directory) == DosErrors::None;

  CurrentAttr = 0x07;
  Screen().ClearWindow(CurrentAttr);
  LocalWrite("Type EXIT to return to the door.....\r\n");

  // A shell that cannot be started is passed over without a word, as DOS did. A caller who
  // hangs up, or a host that asks the door to end, does not wait for the sysop's EXIT.
  (void)CurrentMachine().processes.RunCommandInterpreter(
      GetEnvironment("COMSPEC").value_or(""), [] {
        return PendingHostEvent() == HostEvent::None && (!SessionInfo.Remote() || SerialCarrier());
      });

  if (remembered) {
    if (const DosError error = DosFiles().ChangeDirectory(directory); error != DosErrors::None)
      RunTimeError(error, "cannot change to directory", directory);
  }
  RestoreScreenRect(1, 1, ScreenColumns, ScreenRows, Shell.ShellScreen);
  Screen().MoveCursor(cursor);
  // A caller who hung up while the sysop was away ends the door with the carrier message
  // now, and so does the host's request to end; nobody is left to repaint for.
  CheckHostEvent();
  if (SessionInfo.Remote()) CarrierCheck();
  RepaintScreen(Shell.ShellScreen, cursor.column, cursor.row, foreground, background);
}
