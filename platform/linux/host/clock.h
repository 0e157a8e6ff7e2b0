// The host's clock: local time of day and date, the BIOS tick count and a monotonic clock.
// Its pauses and idle waits are the wait loop's: the clock only says until when.
#pragma once

#include <time.h>

#include <chrono>

#include "platform/clock.h"

class WaitLoop;

class LinuxClock final : public Clock {
 public:
  explicit LinuxClock(WaitLoop& wait) : wait_(wait) {}

  TimeOfDay Now() override;
  Date Today() override;
  std::uint32_t BiosTicks() override;
  std::chrono::milliseconds Monotonic() override;
  void Pause(std::chrono::milliseconds length) override;
  void IdleUntil(Deadline deadline) override;

 private:
  struct LocalNow {
    tm fields;
    long nanoseconds;
  };
  LocalNow ReadLocalNow();

  WaitLoop& wait_;
  bool converted_ = false;
  time_t second_ = 0;  // the second fields_ holds
  tm fields_{};
};

// CLOCK_MONOTONIC in milliseconds: the time line of every Deadline on this machine.
std::chrono::milliseconds HostMonotonic();
// Ticks of the PC timer (1193180 Hz / 65536) in the given milliseconds since midnight.
std::uint32_t BiosTicksAt(std::int64_t msSinceMidnight);
