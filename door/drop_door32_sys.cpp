// DOOR32.SYS, the 11-line format of today's hosts: it names the caller's line itself, a
// socket by its descriptor, standard input and output, or the serial port; or, with no
// socket to pass, leaves the line to the sysop's --com1.
#include <string>

#include "base/session.h"
#include "door/drop_files.h"
#include "door/drop_lines.h"
#include "door/host_options.h"
#include "door/startup.h"
#include "platform/machine.h"

namespace {

constexpr DropFileText Door32Sys{
    "door32.sys", "door32.sys", "DOOR32.SYS not found!", "DOOR32.SYS!", "ERROR reading from file: ",
    "DOOR32.SYS!"};

enum CommType : std::int32_t { Local = 0, Serial = 1, Telnet = 2 };

// A socket session whose host wrote no speed is still a caller on the line.
constexpr std::int32_t SocketSpeed = 38400;

// Whether the handed-over socket speaks telnet: a host that has done the telnet work gives
// plain bytes, which is the default.
bool SocketSpeaksTelnet() {
  const std::optional<std::string> setting = GetEnvironment("SKARNV_SOCKET_TELNET");
  return setting && (*setting == "on" || *setting == "1" || *setting == "yes");
}

}  // namespace

void ReadDoor32Sys() {
  DropLines file(Door32Sys);
  Session& s = SessionInfo;
  const std::int32_t commType = file.Number();
  const std::int32_t handle = file.Number();
  const std::int32_t speed = file.Number();
  const Str255 bbsName = file.Text();
  file.Skip();  // the caller's record number in the host's user base
  s.UserName = file.Text();
  s.UserAlias = file.Text();
  s.SecurityLevel = file.Number16();
  s.MinutesLeft = file.Number16();
  s.AnsiEnabled = file.Number() >= 1;  // 0 ASCII; 1 ANSI, and the emulations above it
  s.NodeNumber = file.Number16();
  if (!bbsName.Empty()) s.BbsName = bbsName;

  DoorConfig.Line.clear();
  switch (commType) {
    case Local:  // a speed means the caller is on standard input and output
      s.ComPort = speed != 0 ? 1 : 0;
      s.BaudRate = speed;
      if (speed != 0) DoorConfig.Line = "stdio";
      break;
    case Serial:  // the serial port behind COM1, as the machine's setting names it
      s.ComPort = 1;
      s.BaudRate = speed;
      break;
    case Telnet:
      s.ComPort = 1;
      s.BaudRate = speed > 0 ? speed : SocketSpeed;
      // A host that passes no socket (handle -1) gives the caller's line another way: on
      // standard input and output, or on a port for the door to connect back to. Only the
      // sysop's --com1 can say which.
      if (handle >= 0)
        DoorConfig.Line = "fd:" + std::to_string(handle) + (SocketSpeaksTelnet() ? ",telnet" : "");
      break;
    default:  // a line the door cannot reach is no session to start
      file.Fail();
      break;
  }
  file.Finish();
  if (commType == Telnet && handle < 0 && !SysopNamesLine(1))
    StartupError("ERROR: DOOR32.SYS passes no socket (handle " + std::to_string(handle) +
                 "): this host gives the caller's line another way; name it with --com1= "
                 "(or SKARNV_COM1)!");
}
