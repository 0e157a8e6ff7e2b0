// The fake machine's wait, in the shape of the Linux wait loop: an ordered list of
// participants, each saying when its next input arrives on the virtual clock (in place of a
// descriptor to poll); the loop jumps the clock to the earliest of those or the deadline.
// Holds the participants, and those made of a function.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"

class VirtualClock;

struct VirtualParticipant {
  virtual ~VirtualParticipant() = default;
  // Before the door sleeps or pauses: hand over what is held back (a card's send batch).
  virtual void BeforeSleep() {}
  // When its next input arrives on the virtual clock (now or earlier: it is there already).
  virtual std::optional<Deadline> NextArrival() { return std::nullopt; }
  // After every wake (the card polls its line).
  virtual void AfterWake() {}
};

class VirtualWaitLoop {
 public:
  explicit VirtualWaitLoop(VirtualClock& clock) : clock_(clock) {}

  // Participants are asked in the order they joined.
  void Join(VirtualParticipant& participant);
  void Leave(VirtualParticipant& participant);
  // A participant that is only a function saying when something arrives; a test's way to make
  // something happen at a virtual time. The loop keeps it for its life.
  void JoinArrivals(std::function<std::optional<Deadline>()> nextArrival);

  void IdleUntil(Deadline deadline);
  void Pause(std::chrono::milliseconds length);

 private:
  VirtualClock& clock_;
  std::vector<VirtualParticipant*> participants_;
  std::vector<std::unique_ptr<VirtualParticipant>> owned_;
};
