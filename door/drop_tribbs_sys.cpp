// TRIBBS.SYS, the TriBBS format.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
// Fills the session from the first 19 lines of the file in one forward pass, the alias coming
// last.
constexpr DropFileText TribbsSys{
    "tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS not found!", "TRIBBS.SYS!", "ERROR reading from file: ",
    "TRIBBS.SYS!"};
}

void ReadTribbsSys() {
  DropLines file(TribbsSys);
  Session& s = SessionInfo;
  file.Skip();
  s.UserName = file.Text();
  file.Skip();
  s.SecurityLevel = file.Number16();
  file.Skip();
  s.AnsiEnabled = file.Flag("Y");
  s.MinutesLeft = file.Number16();
  file.Skip(3);
  s.NodeNumber = file.Number16();
  s.ComPort = file.Number16();
  s.BaudRate = file.Number();
  file.Skip(2);
  if (file.Flag("Y")) s.ErrorCorrected = true;
  file.Skip(2);
  s.UserAlias = file.Text();
  file.Finish();
}
