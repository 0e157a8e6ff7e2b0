// CALLINFO.BBS, the Wildcat! format, with the connect speed as a code on line 2.
#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"

namespace {
constexpr DropFileText CallinfoBbs{"callinfo.bbs",
                                   "callinfo.bbs",
                                   "CALLINFO.BBS not found!",
                                   "CALLINFO.BBS!",
                                   "ERROR reading from file: ",
                                   "CALLINFO.BBS!"};

// The speed a code stands for; other codes leave the speed as it was.
void TakeSpeedCode(std::int32_t code) {
  switch (code) {
    case 0:
      SessionInfo.BaudRate = 2400;
      break;
    case 1:
      SessionInfo.BaudRate = 300;
      break;
    case 2:
      SessionInfo.BaudRate = 1200;
      break;
    case 3:
      SessionInfo.BaudRate = 9600;
      break;
    case 4:
      SessionInfo.BaudRate = 19200;
      break;
    case 5:
      SessionInfo.BaudRate = 0;
      break;  // local
    default:
      break;
  }
}
}  // namespace

void ReadCallinfoBbs() {
  DropLines file(CallinfoBbs);
  Session& s = SessionInfo;
  s.UserName = file.Text();
  s.UserAlias = s.UserName;
  // A code line that does not convert ("3 " included) counts as code 0, not as an error.
  std::int32_t code = 0;
  if (!ConvertNumber(file.Text().View(), code)) code = 0;
  TakeSpeedCode(code);
  s.CallingFrom = file.Text();
  s.SecurityLevel = file.Number16();
  s.MinutesLeft = file.Number16();
  s.AnsiEnabled = file.Flag("COLOR");
  file.Skip(10);
  s.PhoneNumber = file.Text();
  file.Skip(11);
  s.ComPort = file.PortDigit();
  file.Skip(3);
  if (!file.Flag("Normal Connection")) s.ErrorCorrected = true;
  file.Skip();
  s.NodeNumber = file.Number16();
  file.Finish();
}
