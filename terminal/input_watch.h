// The input watch: runs while DoorReadKey waits; keeps the status line current and ends the
// door after three quiet minutes, when the time is used up, or when carrier is gone.
#pragma once

#include <chrono>
#include <cstdint>

struct InputWatchState {
  std::int32_t Mark = 0;              // second of the day at which the quiet minute began
  std::uint16_t InactivityTicks = 0;  // quiet minutes passed in this wait
  // Monotonic time of the caller's last sign of life on the line: a byte taken by the line
  // or a byte typed. A send wait ends the door when it lies the inactivity time back.
  std::chrono::milliseconds LastCallerActivity{0};
  std::chrono::milliseconds LastStatusDraw{0};  // of a send wait's minute redraw
  // The door is ending: waits no longer end it, and sending gives up at EndingDeadline.
  bool Ending = false;
  std::chrono::milliseconds EndingDeadline{0};
};

inline InputWatchState InputWatch;

std::int32_t SecondOfDay();
void StartWaitCycle();
void CarrierCheck();
void WatchCheck();
// The caller showed life on the line: a byte was sent or received.
void NoteCallerActivity();
// The door is ending (its last message, the exit procedure): from here no wait ends it, and
// what cannot be sent within a short grace is dropped.
void BeginEnding();
// The same for an end the host asked for (SIGTERM, SIGHUP): the host kills a door that takes
// seconds over it, so a caller who reads nothing is given only a moment.
void BeginEndingForHost();
// One pass of a wait that is not for a key: a send that waits for the line or for the
// caller's XON. The host's request to end, carrier loss, the time limit and a caller who
// has read and typed nothing for the inactivity time end the door here; the status line is
// kept current. False once the door is ending and the grace for its last bytes is over.
bool SendWaitCheck();
// One pass of the wait for the registry's lock: the host's request to end, carrier loss and
// the time limit end the door here.
void LockWaitCheck();
// A host that asks the door to end (SIGTERM) or has hung up (SIGHUP) ends it now.
void CheckHostEvent();
