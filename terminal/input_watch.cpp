// The watch inside DoorReadKey: the minute tick with its status-line redraw, three quiet
// minutes, the time limit, the carrier, and a host that asks the door to end.
#include "terminal/input_watch.h"

#include <chrono>
#include <string_view>

#include "base/day_seconds.h"
#include "base/session.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "sysop/node_listing.h"
#include "sysop/status_line.h"
#include "terminal/console.h"
#include "terminal/serial.h"

namespace {

// Three quiet minutes, as at the key wait.
constexpr std::chrono::milliseconds InactivityTime = std::chrono::minutes(3);
constexpr std::chrono::milliseconds StatusRedraw = std::chrono::minutes(1);
// What an ending door gives its last bytes when the caller does not take them.
constexpr std::chrono::milliseconds EndingGrace = std::chrono::seconds(5);
constexpr std::chrono::milliseconds HostEndingGrace{300};

bool HostAsksToEnd() {
  const HostEvent event = PendingHostEvent();
  return event == HostEvent::Terminate || event == HostEvent::SysopHangup;
}

// The pause that lets a caller read the last message, which the host's SIGTERM or SIGHUP
// makes pointless.
void EndingPause(std::chrono::milliseconds length) {
  if (HostAsksToEnd())
    BeginEndingForHost();
  else
    Delay(length);
}

[[noreturn]] void EndDoor(std::string_view message, bool pause, std::string_view reason) {
  BeginEnding();
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(Str255(message));
  if (pause) EndingPause(std::chrono::milliseconds(1000));
  StopDoor(0, reason);
}

[[noreturn]] void EndForCarrierLoss(std::string_view reason = "carrier lost") {
  EndDoor("Loss of Carrier Detected!  Returning to BBS!", false, reason);
}

}  // namespace

// SIGTERM ends the door as the BBS asks, without a message; a hangup is carrier loss
// when a caller is on the line.
void CheckHostEvent() {
  switch (PendingHostEvent()) {
    case HostEvent::None:
      return;
    case HostEvent::CallerHangup:
      if (SessionInfo.Remote()) EndForCarrierLoss();
      StopDoor(0, "carrier lost");
    case HostEvent::SysopHangup:  // SIGHUP: with a caller on the line, the caller is gone
      BeginEndingForHost();
      if (SessionInfo.Remote()) EndForCarrierLoss("SIGHUP");
      StopDoor(0, "SIGHUP");
    case HostEvent::Terminate:
      BeginEndingForHost();
      StopDoor(0, "SIGTERM");
  }
}

namespace {

[[noreturn]] void EndForTime() { EndDoor("Sorry, your time has expired!", true, "time expired"); }

void CheckTimeLimit() {
  if (MinutesRemaining() < 1) EndForTime();
}

void CheckCarrierOfRemote() {
  if (SessionInfo.Remote() && !SerialCarrier()) EndForCarrierLoss();
}

}  // namespace

std::int32_t SecondOfDay() {
  const TimeOfDay now = SystemClock().Now();
  return SecondsOfDay(now.hour, now.minute, now.second);
}

void StartWaitCycle() {
  InputWatch.Mark = SecondOfDay();
  DrawStatusLine(false);
  InputWatch.InactivityTicks = 0;
  NoteWaitBegins();
}

void CarrierCheck() {
  if (!SerialCarrier()) EndForCarrierLoss();
}

void WatchCheck() {
  CheckHostEvent();
  const std::int32_t now = SecondOfDay();
  const std::int32_t elapsed = SecondsSince(InputWatch.Mark, now);
  if (elapsed > 60) {
    DrawStatusLine(false);
    InputWatch.Mark = SecondOfDay();
    if (++InputWatch.InactivityTicks == 3)
      EndDoor("Keyboard input time has expired!", true, "inactivity");
  }
  CheckTimeLimit();
}

void NoteCallerActivity() { InputWatch.LastCallerActivity = SystemClock().Monotonic(); }

void BeginEnding() {
  if (InputWatch.Ending) return;
  InputWatch.Ending = true;
  InputWatch.EndingDeadline = SystemClock().Monotonic() + EndingGrace;
}

void BeginEndingForHost() {
  const std::chrono::milliseconds deadline = SystemClock().Monotonic() + HostEndingGrace;
  // Also an end already under way: a SIGTERM during a slow goodbye shortens it.
  if (!InputWatch.Ending || deadline < InputWatch.EndingDeadline)
    InputWatch.EndingDeadline = deadline;
  InputWatch.Ending = true;
}

bool SendWaitCheck() {
  const std::chrono::milliseconds now = SystemClock().Monotonic();
  // An ending door waits on a line that is gone for nothing at all.
  if (InputWatch.Ending) {
    if (HostAsksToEnd()) BeginEndingForHost();
    return now < InputWatch.EndingDeadline && (!SessionInfo.Remote() || SerialCarrier());
  }
  CheckHostEvent();
  CheckCarrierOfRemote();
  CheckTimeLimit();
  if (now - InputWatch.LastCallerActivity >= InactivityTime)
    EndDoor("Keyboard input time has expired!", true, "inactivity");
  if (now - InputWatch.LastStatusDraw >= StatusRedraw) {
    InputWatch.LastStatusDraw = now;
    DrawStatusLine(false);
  }
  return true;
}

void LockWaitCheck() {
  CheckHostEvent();
  CheckCarrierOfRemote();
  CheckTimeLimit();
}
