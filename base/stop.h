// Stopping the door: one mechanism for every end. The stop unwinds to main (or a test
// fixture), where the exit procedure runs exactly once and the process exits with the code.
#pragma once

struct DoorStopped {
  int exitCode;
};

[[noreturn]] inline void StopDoor(int exitCode) { throw DoorStopped{exitCode}; }
