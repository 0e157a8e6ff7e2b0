// SFDOORS.DAT, the Spitfire format.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
// Fills the session from the first 24 lines of the file in one forward pass, so each Skip count
// keeps the later fields on their lines.
constexpr DropFileText SfdoorsDat{"sfdoors.dat",
                                  "sfdoors.dat",
                                  "SFDOORS.DAT not found!",
                                  "SFDOORS.DAT!",
                                  "ERROR reading from file: ",
                                  "SFDOORS.DAT!"};
}

void ReadSfdoorsDat() {
  DropLines file(SfdoorsDat);
  Session& s = SessionInfo;
  file.Skip();
  s.UserName = file.Text();
  s.UserAlias = s.UserName;
  file.Skip(2);
  s.BaudRate = file.Number();
  s.ComPort = file.Number16();
  s.MinutesLeft = file.Number16();
  file.Skip(2);
  s.AnsiEnabled = file.Flag("TRUE");
  s.SecurityLevel = file.Number16();
  file.Skip(9);
  if (file.Flag("TRUE")) s.ErrorCorrected = true;
  file.Skip(2);
  s.NodeNumber = file.Number16();
  file.Finish();
}
