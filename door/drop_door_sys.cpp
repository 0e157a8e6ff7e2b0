// DOOR.SYS, the GAP format that most BBS hosts write: 52 lines, of which the door reads 38.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
constexpr DropFileText DoorSys{
    "door.sys", "door.sys", "DOOR.SYS not found!", "DOOR.SYS!", "ERROR: Could not read from file: ",
    "DOOR.SYS"};
}

void ReadDoorSys() {
  DropLines file(DoorSys);
  Session& s = SessionInfo;
  s.ComPort = file.PortDigit();  // COM0: is a local session, whatever line 2 says
  if (s.ComPort != 0) {
    s.BaudRate = file.Number();
  } else {
    file.Skip();
    s.BaudRate = 0;
  }
  file.Skip();
  s.NodeNumber = file.Number16();
  file.Skip(5);
  s.UserName = file.Text();
  s.CallingFrom = file.Text();
  s.PhoneNumber = file.Text();
  file.Skip(2);
  s.SecurityLevel = file.Number16();
  file.Skip(3);
  s.MinutesLeft = file.Number16();
  s.AnsiEnabled = file.Flag("GR");
  file.Skip(15);
  s.UserAlias = file.Text();
  file.Skip();
  if (file.Flag("Y")) s.ErrorCorrected = true;
  file.Finish();
}
