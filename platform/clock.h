// Time of day, date, the BIOS tick count, pauses, and the idle wait in which the door sleeps.
#pragma once

#include <chrono>
#include <cstdint>

struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct Date {
  std::uint16_t year = 1980, month = 1, day = 1;
};

// A point on the machine's own monotonic clock (Clock::Monotonic).
using Deadline = std::chrono::milliseconds;

// One tick of the PC's timer (65536 of its 1.19318 MHz cycles, about 54.9 ms, 18.2 a
// second), rounded up: a wait of this long sees BiosTicks move on.
inline constexpr std::chrono::milliseconds BiosTick{55};

struct Clock {
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual Date Today() = 0;
  virtual std::uint32_t BiosTicks() = 0;  // about 18.2 a second since midnight
  virtual std::chrono::milliseconds Monotonic() = 0;
  virtual void Pause(std::chrono::milliseconds length) = 0;
  virtual void IdleUntil(Deadline deadline) = 0;  // returns on input or at the deadline
};
