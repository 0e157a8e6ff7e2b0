// clock_gettime and localtime_r; waiting is handed to the wait loop.
#include "platform/linux/host/clock.h"

#include <time.h>

#include <algorithm>

#include "platform/linux/host/wait_loop.h"

namespace {

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

// The broken-down local time changes only with the second: a door that asks several times a
// wait converts each second once. localtime_r reads the time zone once per process, so the
// same second always gives the same fields.
LinuxClock::LocalNow LinuxClock::ReadLocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (!converted_ || now.tv_sec != second_) {
    localtime_r(&now.tv_sec, &fields_);
    second_ = now.tv_sec;
    converted_ = true;
  }
  return {fields_, now.tv_nsec};
}

std::uint32_t BiosTicksAt(std::int64_t msSinceMidnight) {
  return static_cast<std::uint32_t>(msSinceMidnight * 1'193'180 / 65'536 / 1000);
}

TimeOfDay LinuxClock::Now() {
  const LocalNow now = ReadLocalNow();
  TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(now.fields.tm_hour);
  t.minute = static_cast<std::uint16_t>(now.fields.tm_min);
  t.second = static_cast<std::uint16_t>(std::min(now.fields.tm_sec, 59));  // a leap second
  t.hundredths = static_cast<std::uint16_t>(now.nanoseconds / 10'000'000);
  return t;
}

Date LinuxClock::Today() {
  const LocalNow now = ReadLocalNow();
  return {static_cast<std::uint16_t>(now.fields.tm_year + 1900),
          static_cast<std::uint16_t>(now.fields.tm_mon + 1),
          static_cast<std::uint16_t>(now.fields.tm_mday)};
}

std::uint32_t LinuxClock::BiosTicks() {
  const LocalNow now = ReadLocalNow();
  const std::int64_t seconds =
      (now.fields.tm_hour * 60LL + now.fields.tm_min) * 60 + std::min(now.fields.tm_sec, 59);
  return BiosTicksAt(seconds * 1000 + now.nanoseconds / 1'000'000);
}

std::chrono::milliseconds HostMonotonic() {
  const timespec now = MonotonicNow();
  return std::chrono::milliseconds(now.tv_sec * 1000LL + now.tv_nsec / 1'000'000);
}

std::chrono::milliseconds LinuxClock::Monotonic() { return HostMonotonic(); }

void LinuxClock::Pause(std::chrono::milliseconds length) { wait_.Pause(length); }

void LinuxClock::IdleUntil(Deadline deadline) { wait_.IdleUntil(deadline); }
