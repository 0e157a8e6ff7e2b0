// What the drop-file tests share: the caller's fields as one comparable record, drop files
// built from numbered lines, and a reader run that returns the message it stopped with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/session.h"
#include "base/stop.h"
#include "tests/support/fake_machine.h"

struct Caller {
  std::string userName, userAlias, callingFrom, phoneNumber;
  bool ansiEnabled = true;
  std::int16_t securityLevel = 0;
  std::int32_t baudRate = 0;
  std::int16_t minutesLeft = 60;
  std::int16_t comPort = 0;
  bool errorCorrected = false;
  std::int16_t nodeNumber = 1;
  friend bool operator==(const Caller&, const Caller&) = default;
};

inline Caller CallerFromSession() {
  const Session& s = SessionInfo;
  return {s.UserName.String(),
          s.UserAlias.String(),
          s.CallingFrom.String(),
          s.PhoneNumber.String(),
          s.AnsiEnabled,
          s.SecurityLevel,
          s.BaudRate,
          s.MinutesLeft,
          s.ComPort,
          s.ErrorCorrected,
          s.NodeNumber};
}

inline std::ostream& operator<<(std::ostream& out, const Caller& c) {
  return out << "{name '" << c.userName << "' alias '" << c.userAlias << "' from '" << c.callingFrom
             << "' phone '" << c.phoneNumber << "' ansi " << c.ansiEnabled << " level "
             << c.securityLevel << " baud " << c.baudRate << " minutes " << c.minutesLeft
             << " port " << c.comPort << " ec " << c.errorCorrected << " node " << c.nodeNumber
             << "}";
}

using LineMap = std::map<int, std::string>;

// The lines of base with the changes applied, each ended by lineEnd; only the first keep
// lines when keep is given.
inline std::string DropFile(const std::vector<std::string>& base, const LineMap& changes = {},
                            std::string_view lineEnd = "\r\n", std::size_t keep = 0) {
  std::string file;
  const std::size_t count = keep != 0 ? keep : base.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto changed = changes.find(static_cast<int>(i + 1));
    file += changed != changes.end() ? changed->second : base[i];
    file += lineEnd;
  }
  return file;
}

// The drop-file directory of every test, as the configuration gives it.
inline constexpr std::string_view NodeDirectory = "node1";

// One run of a reader: a fresh machine and directory, the session at its start values with
// the configuration's drop-file directory.
class DropScene {
 public:
  DropScene() { SessionInfo.DropFilePath = std::string(NodeDirectory) + "\\"; }

  void WriteDrop(const std::string& name, std::string_view bytes) const {
    directory.Write(std::string(NodeDirectory) + "/" + name, bytes);
  }

  // Runs the reader: empty when it returned, else what it wrote before stopping with 0.
  std::string Run(void (*reader)()) {
    machine.console.output.clear();
    try {
      reader();
    } catch (const DoorStopped& stop) {
      EXPECT_EQ(stop.exitCode, 0);
      return machine.console.output;
    }
    EXPECT_EQ(machine.console.output, "");
    return {};
  }

  FakeMachine machine;
  TemporaryDirectory directory;
};

// The message form every reader stops with, for the directory of these tests.
inline std::string Message(std::string_view lead, std::string_view tail) {
  return "\a\a\xFE " + std::string(lead) + "NODE1\\" + std::string(tail) + "\r\n";
}
