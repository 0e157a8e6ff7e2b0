// The one record of caller and session state: filled at start-up from the configuration,
// the drop file or the local logon, then read by every layer. Leaf header.
#pragma once

#include <cstdint>

#include "base/strings.h"

struct TimeHms {
  std::uint16_t hours = 0;
  std::uint16_t minutes = 0;
  std::uint16_t seconds = 0;
};

struct Session {
  Str255 UserName;
  Str255 FirstName;
  Str255 ProgramName;
  Str255 CallingFrom;
  Str255 PhoneNumber;
  bool AnsiEnabled = true;
  std::int16_t SecurityLevel = 0;
  std::int32_t BaudRate = 0;  // 0: a local session, nobody on the line
  std::int16_t MinutesLeft = 60;
  Str255 BbsName;
  Str255 SysopName;
  std::int32_t LockedBaud = 0;
  Str255 DropFilePath;  // ends in a backslash once loaded
  Str255 UserAlias;
  bool ErrorCorrected = false;
  std::int16_t NodeNumber = 1;
  std::int16_t IrqNumber = 0;
  bool PortOpen = false;
  bool StatusLineEnabled = true;
  bool HelpLineShown = false;
  std::uint16_t VideoSegment = 0xB800;
  bool ChatActive = false;
  std::int16_t ComPort = 0;
  TimeHms SessionStart;

  bool Remote() const { return BaudRate != 0; }
};

inline Session SessionInfo;
