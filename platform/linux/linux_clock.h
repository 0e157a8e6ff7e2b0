// The host's clock: local time of day and date, the BIOS tick count, a monotonic clock, pauses
// and the idle wait, which sleeps in poll() on every watched descriptor until input arrives,
// a signal comes or the deadline passes. Holds the watched descriptors.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"

class LinuxClock final : public Clock {
 public:
  TimeOfDay Now() override;
  Date Today() override;
  std::uint32_t BiosTicks() override;
  std::chrono::milliseconds Monotonic() override;
  void Pause(std::chrono::milliseconds length) override;
  void IdleUntil(Deadline deadline) override;

  // The idle wait wakes when fd is readable (or hung up) and runs onReadable, which must
  // read what is there or unwatch the descriptor. Watching an fd again replaces its callback.
  void WatchFd(int fd, std::function<void()> onReadable);
  void UnwatchFd(int fd);

  // Set by the machine's assembly.
  std::function<void()> beforeSleep;                     // draw the screen
  std::function<bool()> inputReady;                      // a key or an event already waits
  std::function<std::optional<Deadline>()> earlierWake;  // e.g. a held ESC to decide
  std::function<void()> afterWake;                       // e.g. deliver interrupts

 private:
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };
  std::vector<Watch> watches_;
};

// Ticks of the PC timer (1193180 Hz / 65536) in the given milliseconds since midnight.
std::uint32_t BiosTicksAt(std::int64_t msSinceMidnight);
