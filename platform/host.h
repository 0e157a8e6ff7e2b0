// What the host tells the door from outside: a request to end (SIGTERM), the sysop's
// terminal gone (SIGHUP), the caller's line gone. Checked at the door's waits.
#pragma once

#include <optional>
#include <string>

enum class HostEvent { None, Terminate, SysopHangup, CallerHangup };

struct Host {
  virtual ~Host() = default;
  virtual HostEvent PendingEvent() = 0;  // stays set once raised
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
};
