// One poll() over what every participant waits for, then each told what arrived, in order.
#include "platform/linux/host/wait_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/linux/host/clock.h"

void WaitLoop::Join(WaitParticipant& participant) {
  if (std::find(participants_.begin(), participants_.end(), &participant) == participants_.end())
    participants_.push_back(&participant);
}

void WaitLoop::Leave(WaitParticipant& participant) { std::erase(participants_, &participant); }

bool WaitLoop::Member(const WaitParticipant* participant) const {
  return std::find(participants_.begin(), participants_.end(), participant) != participants_.end();
}

void WaitLoop::IdleUntil(Deadline deadline) {
  // A copy: a participant may join or leave while the loop goes round.
  const std::vector<WaitParticipant*> members = participants_;
  for (WaitParticipant* participant : members) participant->BeforeSleep();
  for (WaitParticipant* participant : members)
    if (participant->InputWaiting()) {
      for (WaitParticipant* member : members)
        if (Member(member)) member->NoLookFollows();
      return;
    }

  Deadline wake = deadline;
  std::vector<pollfd> fds;
  std::vector<WaitParticipant*> owners;  // whose descriptor each pollfd is
  std::vector<WaitFor> waits;
  for (WaitParticipant* participant : members) {
    if (const auto own = participant->OwnDeadline(); own && *own < wake) wake = *own;
    waits.clear();
    participant->WaitsFor(waits);
    for (const WaitFor& wait : waits) {
      if (wait.fd < 0) continue;
      const short events =
          static_cast<short>((wait.readable ? POLLIN : 0) | (wait.writable ? POLLOUT : 0));
      fds.push_back({wait.fd, events, 0});
      owners.push_back(participant);
    }
  }
  const auto left = std::max<std::int64_t>((wake - HostMonotonic()).count(), 0);
  const int timeout = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));

  // A signal ends the poll early (EINTR); its byte in the pipe is read the next time round.
  const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
  if (ready >= 0) {
    // Each owner once; owners of several descriptors stand side by side.
    const WaitParticipant* told = nullptr;
    for (WaitParticipant* owner : owners)
      if (owner != told && Member(owner)) {
        told = owner;
        owner->Looked();
      }
  }
  if (ready > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      const short got = fds[i].revents;
      if (got == 0) continue;
      WaitArrival arrival;
      arrival.fd = fds[i].fd;
      arrival.readable = (got & POLLIN) != 0;
      arrival.writable = (got & POLLOUT) != 0;
      arrival.hungUp = (got & (POLLHUP | POLLERR)) != 0;
      arrival.closed = (got & POLLNVAL) != 0;
      // An earlier handler may have made its owner leave.
      if (Member(owners[i])) owners[i]->Arrived(arrival);
    }
  }
  for (WaitParticipant* participant : members)
    if (Member(participant)) participant->AfterWake();
}

void WaitLoop::Pause(std::chrono::milliseconds length) {
  const std::vector<WaitParticipant*> members = participants_;
  for (WaitParticipant* participant : members) participant->BeforeSleep();
  for (WaitParticipant* participant : members)
    if (Member(participant)) participant->NoLookFollows();
  if (length.count() > 0) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long total = until.tv_nsec + (length.count() % 1000) * 1'000'000LL;
    until.tv_sec += static_cast<time_t>(length.count() / 1000 + total / 1'000'000'000);
    until.tv_nsec = static_cast<long>(total % 1'000'000'000);
    // An absolute deadline: a signal in the middle neither shortens nor stretches the pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  for (WaitParticipant* participant : members)
    if (Member(participant)) participant->AfterWake();
}
