// Whether the caller's terminal takes ANSI, asked directly, and the timed wait for one of
// the caller's bytes that the question uses. No state.
#include <chrono>

#include "base/session.h"
#include "base/stop.h"
#include "platform/machine.h"
#include "sysop/chat_mode.h"
#include "terminal/console.h"
#include "terminal/serial.h"

namespace {

constexpr std::int16_t Escape = 27;

}  // namespace

bool DetectAnsi() {
  if (!SessionInfo.Remote()) return true;
  while (SerialCarrier() && SerialCharReady()) (void)SerialReadChar();
  // The cursor position request, then blanks over what a plain terminal shows of it.
  DoorWrite("\x1b[6n\b \b\b \b\b \b\b \b");
  if (WaitRemoteChar(SessionInfo.BaudRate < 2400 ? 6 : 3) != Escape) return false;
  while (SerialCarrier())
    if (WaitRemoteChar(1) == -1) break;
  return true;
}

std::int16_t WaitRemoteChar(std::int16_t seconds) {
  Clock& clock = SystemClock();
  std::uint32_t lastTick = clock.BiosTicks();
  // 18 ticks a second against the timer's 18.2: n seconds last about n x 0.99 s.
  int budget = static_cast<std::int16_t>(seconds * 18);
  for (;;) {
    if (!SerialCarrier()) StopDoor(0, "carrier lost");
    if (SerialCharReady()) return SerialReadChar();
    const std::uint32_t tick = clock.BiosTicks();
    if (tick != lastTick) {
      // Each tick passed counts, also those slept through; the count starts again at
      // midnight, which is one tick.
      budget -= tick > lastTick ? static_cast<int>(tick - lastTick) : 1;
      lastTick = tick;
      if (budget <= 0) return -1;
    }
    clock.IdleUntil(clock.Monotonic() + BiosTick);
  }
}
