// An idle wait that a waiting local key does not turn into a spin.
#include "terminal/idle_wait.h"

#include <algorithm>
#include <chrono>

#include "platform/machine.h"

namespace {

// How long one slice of the clock runs while a local key waits.
constexpr std::chrono::milliseconds LocalKeySlice{10};

}  // namespace

void IdleLeavingLocalKeys(Deadline deadline) {
  Clock& clock = SystemClock();
  const Deadline now = clock.Monotonic();
  if (now >= deadline) return;
  if (KeyPressed())
    clock.Pause(std::min<Deadline>(LocalKeySlice, deadline - now));
  else
    clock.IdleUntil(deadline);
}
