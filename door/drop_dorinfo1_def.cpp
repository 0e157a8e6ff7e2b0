// DORINFO1.DEF, the RBBS format: 13 lines, of which the door reads 12. A host that numbers
// the file after its node (DORINFO2.DEF on node 2) is read as well when it is the only one,
// and that number is the session's node.
#include <cstdint>
#include <string>

#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"
#include "platform/machine.h"

namespace {

constexpr std::string_view NodeLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The n of the one DORINFOn.DEF in the directory when DORINFO1.DEF is missing; '1' when it
// is there, or when there is none or more than one to choose from.
char DorinfoNumber() {
  // A directory search, as DOS would make it: nothing is opened until the file is chosen.
  const auto present = [](char n) {
    return DosFiles().Exists(
        (SessionInfo.DropFilePath + ("dorinfo" + std::string(1, n) + ".def")).View());
  };
  if (present('1')) return '1';
  char found = 0;
  for (char n : NodeLetters) {
    if (n == '1' || !present(n)) continue;
    if (found != 0) return '1';
    found = n;
  }
  return found != 0 ? found : '1';
}

// The node a DORINFOn.DEF is named after: 0 to 9, then A for 10 up to Z for 35. The format
// has no line for the node, so its name is all there is.
std::int16_t NodeOfDorinfo(char n) { return static_cast<std::int16_t>(NodeLetters.find(n)); }

}  // namespace

void ReadDorinfo1Def() {
  const char n = DorinfoNumber();
  const std::string lower = "dorinfo" + std::string(1, n) + ".def";
  const std::string upper = "DORINFO" + std::string(1, n) + ".DEF";
  const std::string notFound = upper + " not found!", opening = upper + "!";
  const DropFileText dorinfo{lower, lower, notFound, opening, "ERROR reading from file: ", upper};
  DropLines file(dorinfo);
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
  // 1 is ANSI; hosts of today write 2 for an ANSI caller as well.
  const Str255 graphics = file.Text();
  s.AnsiEnabled = graphics == "1" || graphics == "2";
  s.SecurityLevel = file.Number16();
  s.MinutesLeft = file.Number16();
  s.NodeNumber = NodeOfDorinfo(n);
  file.Finish();
}
