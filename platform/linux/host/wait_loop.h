// The door's one wait on Linux: an ordered list of participants (the caller's lines, the
// sysop's terminal, the signal pipe), each naming the descriptors and events it waits for
// and handling what arrived. The clock hands the loop a deadline; the loop sleeps in poll()
// until a descriptor is ready, a signal comes or the deadline passes. Holds the participants.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/clock.h"

// One descriptor a participant waits on in this wait, and for what.
struct WaitFor {
  int fd = -1;
  bool readable = false;  // bytes have arrived (a hangup wakes as well)
  bool writable = false;  // it takes more bytes
};

// What poll() said of one of those descriptors.
struct WaitArrival {
  int fd = -1;
  bool readable = false, writable = false;
  bool hungUp = false;  // the other side is gone, or an error is pending
  bool closed = false;  // no longer an open descriptor: do not wait on it again
};

class WaitParticipant {
 public:
  virtual ~WaitParticipant() = default;
  // Before the door sleeps or pauses: hand over what is held back (a send batch, the screen).
  virtual void BeforeSleep() {}
  // Something is already there to be taken: the loop does not sleep at all.
  virtual bool InputWaiting() { return false; }
  // A deadline of its own, when it comes before the door's (a held ESC to decide).
  virtual std::optional<Deadline> OwnDeadline() { return std::nullopt; }
  // Adds the descriptors and events it waits for this time; asked afresh at every wait.
  virtual void WaitsFor(std::vector<WaitFor>& /*into*/) {}
  // The poll has just looked at every descriptor it named: those not told of in Arrived,
  // which follows, have nothing. Not after a pause or a poll a signal cut short.
  virtual void Looked() {}
  // The door goes on with no look at the descriptors after BeforeSleep (a pause, or input
  // already there): what BeforeSleep left for that look to find is to be taken now.
  virtual void NoLookFollows() {}
  // One of its descriptors is ready.
  virtual void Arrived(const WaitArrival& /*arrival*/) {}
  // After every wake, whatever woke the loop (take what came in, deliver interrupts).
  virtual void AfterWake() {}
};

class WaitLoop {
 public:
  // Participants are asked in the order they joined. Each must outlive its membership.
  void Join(WaitParticipant& participant);
  void Leave(WaitParticipant& participant);

  // Returns on input, when a participant's descriptor is ready, or at the deadline.
  void IdleUntil(Deadline deadline);
  // Sleeps the whole length whatever arrives; the participants still flush and take in.
  void Pause(std::chrono::milliseconds length);

 private:
  bool Member(const WaitParticipant* participant) const;
  std::vector<WaitParticipant*> participants_;
};
