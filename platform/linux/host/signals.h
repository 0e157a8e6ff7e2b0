// Signals from the host as door events: SIGTERM (and SIGINT) ask the door to end, SIGHUP says
// the sysop's terminal is gone, SIGWINCH that it changed size, SIGTSTP that the sysop wants
// the door stopped (after the terminal is given back), SIGCONT that it runs again. The handlers
// only note the signal and write a byte to a pipe that the idle wait watches. Holds that pipe.
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/linux/host/wait_loop.h"

// The process's own environment variable, if set.
std::optional<std::string> ProcessEnvironment(const std::string& name);

class HostSignals final : public Host {
 public:
  HostSignals();  // installs the handlers; SIGPIPE is ignored
  // Puts the previous handlers back; where that was the default, the end signals are ignored
  // from then on, so that a hangup during the door's own end cannot kill it.
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  HostEvent PendingEvent() override;
  std::optional<std::string> Environment(const std::string& name) override;

  // Raised by the machine itself, for instance when the terminal's input reports a hangup.
  void Raise(HostEvent event);
  // Readable when a signal came; Drain empties it.
  int WakeFd() const { return wakeRead_; }
  void Drain();
  // True once per change of the terminal's size.
  bool TakeResize();
  // True once per SIGTSTP, and once per SIGCONT.
  bool TakeStopRequest();
  bool TakeContinued();
  // Stops the process as SIGTSTP would have; returns once it is continued.
  void StopProcess();

 private:
  int wakeRead_ = -1;
  struct sigaction previousTerm_ {
  }, previousInt_{}, previousHup_{}, previousWinch_{}, previousPipe_{}, previousTstp_{},
      previousCont_{};
};

// What a terminal the door draws on does under job control and when it changes size.
class JobControl {
 public:
  virtual ~JobControl() = default;
  // Before the process stops for SIGTSTP: true when it gave a terminal back.
  virtual bool Release() = 0;
  // After that stop, when it had given the terminal back.
  virtual void Reclaim() = 0;
  // Continued after a stop the door did not make (SIGSTOP).
  virtual void Continued() = 0;
  virtual void Resized() = 0;
};

// The signal pipe in the door's wait: a signal's byte wakes the door, which then looks at the
// events (the door's own loops read them), stops on SIGTSTP with the terminal given back
// meanwhile, and tells the terminal of a continue and a change of size.
class SignalsInWait final : public WaitParticipant {
 public:
  SignalsInWait(HostSignals& signals, JobControl& terminal)
      : signals_(signals), terminal_(terminal) {}
  void WaitsFor(std::vector<WaitFor>& into) override;
  void Arrived(const WaitArrival& arrival) override;

 private:
  HostSignals& signals_;
  JobControl& terminal_;
  bool closed_ = false;
};
