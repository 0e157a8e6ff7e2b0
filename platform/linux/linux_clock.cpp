// clock_gettime, localtime_r, clock_nanosleep and poll.
#include "platform/linux/linux_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Reads the host's wall clock for time of day, date and BIOS ticks, and the monotonic clock for
// pauses and idle waits, so setting the system time does not stretch or cut a wait. Both waits
// call beforeSleep before blocking and afterWake once they are over. IdleUntil polls the
// descriptors registered through WatchFd and runs their callbacks on the calling thread, between
// those two hooks.
struct LocalNow {
  tm fields{};
  long nanoseconds = 0;
};

LocalNow ReadLocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local;
  localtime_r(&now.tv_sec, &local.fields);
  local.nanoseconds = now.tv_nsec;
  return local;
}

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

// Multiplies before dividing to keep precision, which needs 64 bits: a full day's product is about
// 1.03e14. One hour, 3600000 ms, gives 65543 ticks.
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
  // Built from the local clock fields, so the count follows the displayed time across a daylight
  // saving change. Second 60 counts as 59, which keeps the sum below 86400.
  const std::int64_t seconds =
      (now.fields.tm_hour * 60LL + now.fields.tm_min) * 60 + std::min(now.fields.tm_sec, 59);
  return BiosTicksAt(seconds * 1000 + now.nanoseconds / 1'000'000);
}

std::chrono::milliseconds LinuxClock::Monotonic() {
  const timespec now = MonotonicNow();
  return std::chrono::milliseconds(now.tv_sec * 1000LL + now.tv_nsec / 1'000'000);
}

void LinuxClock::Pause(std::chrono::milliseconds length) {
  if (beforeSleep) beforeSleep();
  if (length.count() > 0) {
    timespec until = MonotonicNow();
    // Carries excess nanoseconds into seconds, as tv_nsec must stay below one billion: 1250 ms
    // from 900000000 ns adds 2 s and leaves 150000000 ns.
    const long long total = until.tv_nsec + (length.count() % 1000) * 1'000'000LL;
    until.tv_sec += static_cast<time_t>(length.count() / 1000 + total / 1'000'000'000);
    until.tv_nsec = static_cast<long>(total % 1'000'000'000);
    // An absolute deadline: a signal in the middle neither shortens nor stretches the pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  if (afterWake) afterWake();
}

void LinuxClock::WatchFd(int fd, std::function<void()> onReadable) {
  for (Watch& watch : watches_) {
    if (watch.fd == fd) {
      watch.onReadable = std::move(onReadable);
      return;
    }
  }
  watches_.push_back({fd, std::move(onReadable)});
}

void LinuxClock::UnwatchFd(int fd) {
  std::erase_if(watches_, [fd](const Watch& watch) { return watch.fd == fd; });
}

void LinuxClock::IdleUntil(Deadline deadline) {
  if (beforeSleep) beforeSleep();
  // This return comes after beforeSleep but skips both the poll and afterWake.
  if (inputReady && inputReady()) return;
  Deadline wake = deadline;
  if (earlierWake) {
    if (const auto earlier = earlierWake(); earlier && *earlier < wake) wake = *earlier;
  }
  // A deadline already past becomes 0, so poll still looks at the descriptors but does not block.
  const auto left = std::max<std::int64_t>((wake - Monotonic()).count(), 0);
  const int timeout = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));

  // A separate list, since callbacks and UnwatchFd may change watches_ during the loop below.
  std::vector<pollfd> fds;
  fds.reserve(watches_.size());
  for (const Watch& watch : watches_) fds.push_back({watch.fd, POLLIN, 0});
  const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
  if (ready > 0) {
    for (const pollfd& fd : fds) {
      // poll reports POLLHUP and POLLERR unasked, so a hangup also reaches the callback.
      if (fd.revents == 0) continue;
      if ((fd.revents & POLLNVAL) != 0) {  // closed under us: never wake for it again
        UnwatchFd(fd.fd);
        continue;
      }
      // A callback may unwatch descriptors, its own among them.
      const auto found = std::find_if(watches_.begin(), watches_.end(),
                                      [&fd](const Watch& watch) { return watch.fd == fd.fd; });
      if (found == watches_.end()) continue;
      // Copied because a callback that unwatches itself would otherwise destroy the function while
      // it runs.
      const std::function<void()> onReadable = found->onReadable;
      if (onReadable) onReadable();
    }
  }
  // Reached after a timeout or an interrupting signal too, not just after input.
  if (afterWake) afterWake();
}
