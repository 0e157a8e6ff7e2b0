// The virtual wait: every participant asked in order, the clock jumped, then each told.
#include "tests/support/virtual_wait_loop.h"

#include <algorithm>

#include "tests/support/fake_machine.h"

namespace {
struct ArrivalFunction final : VirtualParticipant {
  explicit ArrivalFunction(std::function<std::optional<Deadline>()> function)
      : next(std::move(function)) {}
  std::optional<Deadline> NextArrival() override { return next(); }
  std::function<std::optional<Deadline>()> next;
};
}  // namespace

void VirtualWaitLoop::Join(VirtualParticipant& participant) {
  if (std::find(participants_.begin(), participants_.end(), &participant) == participants_.end())
    participants_.push_back(&participant);
}

void VirtualWaitLoop::Leave(VirtualParticipant& participant) {
  std::erase(participants_, &participant);
}

void VirtualWaitLoop::JoinArrivals(std::function<std::optional<Deadline>()> nextArrival) {
  owned_.push_back(std::make_unique<ArrivalFunction>(std::move(nextArrival)));
  Join(*owned_.back());
}

void VirtualWaitLoop::IdleUntil(Deadline deadline) {
  // A copy: a participant's function may make another join.
  const std::vector<VirtualParticipant*> members = participants_;
  for (VirtualParticipant* participant : members) participant->BeforeSleep();
  Deadline until = deadline;
  for (VirtualParticipant* participant : members)
    if (const auto at = participant->NextArrival(); at && *at < until) until = *at;
  if (until > clock_.now) clock_.Advance(until - clock_.now);
  for (VirtualParticipant* participant : members) participant->AfterWake();
}

void VirtualWaitLoop::Pause(std::chrono::milliseconds length) {
  const std::vector<VirtualParticipant*> members = participants_;
  for (VirtualParticipant* participant : members) participant->BeforeSleep();
  clock_.Advance(length);
  // What came meanwhile is taken in at the end, as on Linux: a test's events that fell due
  // during the pause happen now.
  for (VirtualParticipant* participant : members) (void)participant->NextArrival();
  for (VirtualParticipant* participant : members) participant->AfterWake();
}
