// Async-signal-safe handlers: a flag and a byte down the self-pipe, nothing more.
#include "platform/linux/host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/host/descriptors.h"

namespace {

struct SignalFlags {
  volatile sig_atomic_t event = 0;  // a HostEvent; the first one raised stays
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t stopRequested = 0;
  volatile sig_atomic_t continued = 0;
  int wakeWrite = -1;
};
SignalFlags Flags;

void Wake() {
  const int saved = errno;
  if (Flags.wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n =
        ::write(Flags.wakeWrite, &byte, 1);  // full pipe: already awake
  }
  errno = saved;
}

void OnSignal(int number) {
  switch (number) {
    case SIGTERM:
    case SIGINT:  // raw mode makes no SIGINT from keys: this one was sent on purpose
      if (Flags.event == 0) Flags.event = static_cast<sig_atomic_t>(HostEvent::Terminate);
      break;
    case SIGHUP:
      if (Flags.event == 0) Flags.event = static_cast<sig_atomic_t>(HostEvent::SysopHangup);
      break;
    case SIGWINCH:
      Flags.resized = 1;
      break;
    // The terminal is given back and taken again in the main line, where the renderer and
    // the terminal's settings may be touched.
    case SIGTSTP:
      Flags.stopRequested = 1;
      break;
    case SIGCONT:
      Flags.continued = 1;
      break;
    default:
      break;
  }
  Wake();
}

void Install(int number, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, &previous);
}

// The door is ending: a host hangs up with SIGHUP right after closing the line, and SIGTERM
// after it, so one that arrives while the door takes itself down must not turn its exit code
// 0 into a death by signal. Such a signal is ignored from here instead of its default.
void RestoreEndSignal(int number, const struct sigaction& previous) {
  if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) {
    sigaction(number, &previous, nullptr);
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

}  // namespace

HostSignals::HostSignals() {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = AboveHostDescriptors(fds[0]);
    Flags = {};
    Flags.wakeWrite = AboveHostDescriptors(fds[1]);
  }
  Install(SIGTERM, OnSignal, previousTerm_);
  Install(SIGINT, OnSignal, previousInt_);
  Install(SIGHUP, OnSignal, previousHup_);
  Install(SIGWINCH, OnSignal, previousWinch_);
  Install(SIGPIPE, SIG_IGN, previousPipe_);  // a closed line is an error return, not a death
  Install(SIGTSTP, OnSignal, previousTstp_);
  Install(SIGCONT, OnSignal, previousCont_);
}

HostSignals::~HostSignals() {
  RestoreEndSignal(SIGTERM, previousTerm_);
  RestoreEndSignal(SIGINT, previousInt_);
  RestoreEndSignal(SIGHUP, previousHup_);
  sigaction(SIGWINCH, &previousWinch_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGTSTP, &previousTstp_, nullptr);
  sigaction(SIGCONT, &previousCont_, nullptr);
  const int wakeWrite = Flags.wakeWrite;
  Flags.wakeWrite = -1;
  if (wakeWrite >= 0) ::close(wakeWrite);
  if (wakeRead_ >= 0) ::close(wakeRead_);
}

HostEvent HostSignals::PendingEvent() { return static_cast<HostEvent>(Flags.event); }

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> HostSignals::Environment(const std::string& name) {
  return ProcessEnvironment(name);
}

void HostSignals::Raise(HostEvent event) {
  if (Flags.event == 0) Flags.event = static_cast<sig_atomic_t>(event);
}

void HostSignals::Drain() {
  char buffer[64];
  while (wakeRead_ >= 0 && ::read(wakeRead_, buffer, sizeof buffer) > 0) {
  }
}

bool HostSignals::TakeResize() {
  if (Flags.resized == 0) return false;
  Flags.resized = 0;
  return true;
}

bool HostSignals::TakeStopRequest() {
  if (Flags.stopRequested == 0) return false;
  Flags.stopRequested = 0;
  return true;
}

bool HostSignals::TakeContinued() {
  if (Flags.continued == 0) return false;
  Flags.continued = 0;
  return true;
}

void HostSignals::StopProcess() {
  struct sigaction ours {};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stops here; in an orphaned process group it is discarded instead
  sigaction(SIGTSTP, &ours, nullptr);
  Flags.continued = 0;  // this stop's own SIGCONT: the caller takes the terminal already
}

void SignalsInWait::WaitsFor(std::vector<WaitFor>& into) {
  if (!closed_ && signals_.WakeFd() >= 0)
    into.push_back({.fd = signals_.WakeFd(), .readable = true});
}

void SignalsInWait::Arrived(const WaitArrival& arrival) {
  if (arrival.closed) {
    closed_ = true;
    return;
  }
  signals_.Drain();
  if (signals_.TakeStopRequest()) {
    const bool released = terminal_.Release();
    signals_.StopProcess();
    if (released) terminal_.Reclaim();
  }
  if (signals_.TakeContinued()) terminal_.Continued();
  if (signals_.TakeResize()) terminal_.Resized();
}
