// DORINFO1.DEF, the RBBS format: 13 lines, of which the door reads 12.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
constexpr DropFileText Dorinfo1Def{"dorinfo1.def",
                                   "dorinfo1.def",
                                   "DORINFO1.DEF not found!",
                                   "DORINFO1.DEF!",
                                   "ERROR reading from file: ",
                                   "DORINFO1.DEF"};
}

void ReadDorinfo1Def() {
  DropLines file(Dorinfo1Def);
  Session& s = SessionInfo;
  file.Skip(3);
  s.ComPort = file.PortDigit();
  s.BaudRate = file.Number();  // "2400 BAUD,N,8,1": the blank ends the number
  file.Skip();
  const Str255 firstName = file.Text();
  const Str255 lastName = file.Text();
  s.UserName = firstName + ' ' + lastName;
  s.UserAlias = s.UserName;
  s.CallingFrom = file.Text();
  s.AnsiEnabled = file.Flag("1");
  s.SecurityLevel = file.Number16();
  s.MinutesLeft = file.Number16();
  file.Finish();
}
