// Bringing the door session up and taking it down: the configuration, the local logon or
// the drop file, the serial port, the local screen; and the exit procedure.
#pragma once

#include <string>
#include <string_view>

#include "base/strings.h"

void DoorInit();
// Steps of reading the configuration: the parameter and lines 1 to 5; the local logon;
// the drop file of the configured BBS type with the locked-speed line.
void ReadDoorConfig();
void ReadConfigLines();
void LocalLogon();
void ReadDropFile();
// Parameter 2 as the interrupt line; a number outside 0 to 15 is the start-up error.
void ReadInterruptLine();
// The start-up error of a caller's line that cannot be opened; fault names the line's
// setting and the reason ("'/dev/ttyS0': No such file or directory").
[[noreturn]] void LineOpenError(std::string_view fault);

struct DoorConfigState {
  Str255 Keyword;    // line 1 as read, before upper-casing
  std::string Line;  // the caller's line the drop file names ("fd:N", "stdio"); empty: none
};
inline DoorConfigState DoorConfig;
// The exit procedure; runs once on every end. Safe to call again: it does nothing then.
void DoorExit();

struct ExitProcedureState {
  bool Installed = false;
};
inline ExitProcedureState ExitProcedure;

// A start-up message on the local screen only: 0xFE, a blank, the text, a line end.
void StartupMessage(std::string_view text);
// The same with two bells in front, then the stop with exit code 0.
[[noreturn]] void StartupError(std::string_view text);
