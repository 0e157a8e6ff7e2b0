// Stopping the door: one mechanism for every end. The stop unwinds to main (or a test
// fixture), where the exit procedure runs exactly once and the process exits with the code.
// Holds why the door ended, for the system log's end-of-visit line.
#pragma once

#include <string>
#include <string_view>

struct DoorStopped {
  int exitCode;
};

struct DoorEndState {
  std::string Reason;  // empty until a stop says why; a visit that returns was quit
};
inline DoorEndState DoorEnd;

[[noreturn]] inline void StopDoor(int exitCode) { throw DoorStopped{exitCode}; }
// The stop with the reason the system log shows for it.
[[noreturn]] inline void StopDoor(int exitCode, std::string_view reason) {
  DoorEnd.Reason = reason;
  throw DoorStopped{exitCode};
}
