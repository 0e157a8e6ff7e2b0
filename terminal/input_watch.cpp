// The watch inside DoorReadKey: the minute tick with its status-line redraw, three quiet
// minutes, the time limit, the carrier, and a host that asks the door to end.
#include "terminal/input_watch.h"

#include <chrono>
#include <string_view>

#include "base/day_seconds.h"
#include "base/session.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "sysop/status_line.h"
#include "terminal/console.h"
#include "terminal/serial.h"

namespace {

[[noreturn]] void EndDoor(std::string_view message, bool pause, std::string_view reason) {
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(Str255(message));
  if (pause) Delay(std::chrono::milliseconds(1000));
  StopDoor(0, reason);
}

[[noreturn]] void EndForCarrierLoss(std::string_view reason = "carrier lost") {
  EndDoor("Loss of Carrier Detected!  Returning to BBS!", false, reason);
}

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
      if (SessionInfo.Remote()) EndForCarrierLoss("SIGHUP");
      StopDoor(0, "SIGHUP");
    case HostEvent::Terminate:
      StopDoor(0, "SIGTERM");
  }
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
  if (MinutesRemaining() < 1) EndDoor("Sorry, your time has expired!", true, "time expired");
}
