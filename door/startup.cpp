// DoorInit and DoorExit: the session brought up in a fixed order and taken down once.
#include "door/startup.h"

#include <optional>
#include <string>

#include "base/current_attr.h"
#include "base/session.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/drop_files.h"
#include "door/host_options.h"
#include "door/text_file.h"
#include "platform/machine.h"
#include "sysop/node_listing.h"
#include "sysop/status_line.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"
#include "terminal/terminal_probes.h"

namespace {

constexpr std::size_t LocalNameLimit = 126;

struct Reader {
  std::string_view keyword;
  void (*read)();
};

constexpr Reader Readers[] = {
    {"GAP", ReadDoorSys},      {"PCB", ReadPcboardSys},   {"SF", ReadSfdoorsDat},
    {"RBBS", ReadDorinfo1Def}, {"WC", ReadCallinfoBbs},   {"TRIBBS", ReadTribbsSys},
    {"WWIV", ReadChainTxt},    {"DOOR32", ReadDoor32Sys},
};

// The host may ask the door to end while it sits at the logon prompt.
void StopOnHostEvent() {
  switch (PendingHostEvent()) {
    case HostEvent::None:
      return;
    case HostEvent::Terminate:
      StopDoor(0, "SIGTERM");
    case HostEvent::SysopHangup:
      StopDoor(0, "SIGHUP");
    case HostEvent::CallerHangup:
      StopDoor(0, "carrier lost");
  }
}

// A key from the local keyboard, sleeping until one arrives. Extended keys are dropped.
std::uint8_t WaitLocalKey() {
  for (;;) {
    while (!KeyPressed()) {
      StopOnHostEvent();
      SystemClock().IdleUntil(SystemClock().Monotonic() + std::chrono::seconds(1));
    }
    const std::uint8_t key = ReadKey();
    if (key != 0) return key;
    if (KeyPressed()) (void)ReadKey();
  }
}

// The console's own line editing, as DOS gives it to a program reading standard input.
// Escape gives no line: the sysop is leaving the logon.
std::optional<Str255> ReadLocalLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = WaitLocalKey();
    if (key == 13 || key == 27) {
      WriteStandardOutput("\r\n");
      if (key == 27) return std::nullopt;
      return Str255(line);
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteStandardOutput("\b \b");
      }
      continue;
    }
    if (key < 32 || line.size() >= LocalNameLimit) continue;
    line.push_back(static_cast<char>(key));
    WriteStandardOutput(std::string(1, static_cast<char>(key)));
  }
}

}  // namespace

void StartupMessage(std::string_view text) {
  WriteStandardOutput("\xFE " + std::string(text) + "\r\n");
}

void StartupError(std::string_view text) {
  const std::string message = "\a\a\xFE " + std::string(text) + "\r\n";
  // A local logon has the sysop at the terminal; otherwise it may be the caller's.
  if (LocalLogonRequested())
    WriteStandardOutput(message);
  else
    WriteStartupError(message);
  StopDoor(0, "start-up error: " + std::string(text));
}

void ReadConfigLines() {
  if (ParamCount() < 1) StartupError("ERROR: Config file name not specified on command line!");
  const Str255 fileName = ParamStr(1);
  TextFile config;
  if (config.Open(fileName.View()) != DosErrors::None)
    StartupError("ERROR: Unable to open file '" + fileName.String() + "'!");
  DoorConfig.Keyword = config.ReadLine();
  SessionInfo.DropFilePath = config.ReadLine();
  // One configuration for every node: the host names the node's directory.
  if (const std::optional<std::string> directory = DropDirOverride())
    SessionInfo.DropFilePath = Str255(*directory);
  SessionInfo.BbsName = config.ReadLine();
  SessionInfo.SysopName = config.ReadLine();
  std::int32_t lockedBaud = 0;
  const bool numberRead = config.ReadNumber(lockedBaud);
  // A file that opened but could not be read (or closed) is an error in the file.
  if (config.Close() != DosErrors::None || !numberRead)
    StartupError("Error in configuration file '" + fileName.String() + "'!");
  SessionInfo.LockedBaud = lockedBaud;
}

void LocalLogon() {
  // A name can never be typed on a door without a terminal: waiting would hang the node.
  if (!CurrentMachine().keyboard.Present())
    StartupError("ERROR: Local logon needs a terminal to type the name on!");
  StartupMessage("Local Logon");
  // A sysop who started the door by mistake must be able to get out without a visit.
  StartupMessage("Escape, or an empty line twice, leaves without a visit.");
  int emptyLines = 0;
  do {
    WriteStandardOutput("\xFE Please enter your name: ");
    const std::optional<Str255> name = ReadLocalLine();
    if (!name || (name->Empty() && ++emptyLines == 2))
      StopDoor(0, "the sysop left the local logon");
    SessionInfo.UserName = *name;
  } while (SessionInfo.UserName.Empty());
}

void ReadDropFile() {
  Str255& path = SessionInfo.DropFilePath;
  if (path.Empty() || path[path.Length() - 1] != '\\') path += '\\';
  const Str255 keyword = UpperCase(DoorConfig.Keyword);
  const Reader* reader = nullptr;
  for (const Reader& candidate : Readers)
    if (keyword == candidate.keyword) {
      reader = &candidate;
      break;
    }
  if (reader == nullptr)
    StartupError("Error in configuration--invalid BBS type '" + keyword.String() + "'!");
  reader->read();
  if (!DoorConfig.Line.empty()) SerialAssignLine(SessionInfo.ComPort, DoorConfig.Line);
  if (SessionInfo.LockedBaud != 0)
    StartupMessage("Serial port locked at: " + std::to_string(SessionInfo.LockedBaud));
}

void ReadInterruptLine() {
  if (ParamCount() < 2) return;
  std::int32_t irq = 0;
  if (!ConvertNumber(ParamStr(2).View(), irq)) irq = 0;  // not a number: the standard line
  if (irq < 0 || irq > 15) StartupError("ERROR: Invalid Nonstandard IRQ!");
  SessionInfo.IrqNumber = static_cast<std::int16_t>(irq);
}

void LineOpenError(std::string_view fault) {
  StartupError("ERROR: Unable to open COM" + std::to_string(SessionInfo.ComPort) + " on " +
               std::string(fault) + "!");
}

void ReadDoorConfig() {
  ReadConfigLines();
  if (LocalLogonRequested()) {
    LocalLogon();
    return;
  }
  ReadDropFile();
}

void DoorInit() {
  ExitProcedure.Installed = true;
  // The Linux screen is always a colour text screen: VideoSegment keeps B800h.
  ReadDoorConfig();

  const std::string_view name = SessionInfo.UserName.View();
  SessionInfo.FirstName = Str255(name.substr(0, name.find(' ')));

  ReadInterruptLine();

  SerialOpen(SessionInfo.ComPort);
  if (const std::string fault = SerialLineFault(); !fault.empty()) LineOpenError(fault);
  SerialConfigure(SessionInfo.LockedBaud != 0 ? SessionInfo.LockedBaud : SessionInfo.BaudRate, 8, 0,
                  1);

  const TimeOfDay now = SystemClock().Now();
  SessionInfo.SessionStart = {now.hour, now.minute, now.second};
  // After the session's start: the question's send waits watch the caller's time.
  DetectUtf8();  // a line set to ",auto" learns whether the caller's terminal takes UTF-8

  CurrentAttr = 0x07;
  Screen().SetWindow({1, 1, 80, 25});
  Screen().ClearWindow(CurrentAttr);
  Screen().SetWindow({1, 1, 80, 23});
  DrawStatusLine(true);
  OpenSysopConsole();
}

void DoorExit() {
  if (!ExitProcedure.Installed) return;
  ExitProcedure.Installed = false;
  BeginEnding();  // no wait ends the door twice; a caller who reads nothing holds no byte long
  CloseSysopConsole();
  DoorSetColor(7, 0);
  SerialClose();
  CurrentAttr = 0x07;
  Screen().SetWindow({1, 24, 80, 25});
  Screen().ClearWindow(CurrentAttr);
}
