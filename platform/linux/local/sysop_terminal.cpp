// The sysop's terminal: opening it, raw mode, drawing, job control and the shell's turn.
#include "platform/linux/local/sysop_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/host/descriptors.h"
#include "platform/linux/local/standard_output.h"

namespace {

bool SameDevice(const struct stat& terminal, int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == terminal.st_rdev;
}

// /dev/tty's own device number is not the terminal's, so a descriptor on the controlling
// terminal is recognised by the session it controls.
bool IsControllingTerminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

}  // namespace

bool TerminalIsCallers(int fd) {
  struct stat terminal {};
  if (fstat(fd, &terminal) != 0) return false;
  return SameDevice(terminal, STDIN_FILENO) || SameDevice(terminal, STDOUT_FILENO) ||
         IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO);
}

int OpenLocalTerminal(bool callerOnStandardIo) {
  const int fd = AboveHostDescriptors(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (fd < 0) return -1;
  bool usable = isatty(fd) == 1;
  if (usable && callerOnStandardIo) usable = !TerminalIsCallers(fd);
  // A door started in the background must not take the terminal from the job in front.
  if (usable) usable = tcgetpgrp(fd) == getpgrp();
  if (!usable) {
    ::close(fd);
    return -1;
  }
  return fd;
}

SysopTerminal::Opened SysopTerminal::Open(bool callerOnStandardIo) {
  Opened opened;
  opened.fd = OpenLocalTerminal(callerOnStandardIo);
  opened.mode = TerminalMode(opened.fd);
  opened.live = opened.mode.EnterRaw();
  if (!opened.live && opened.fd >= 0) {  // not a terminal the door can drive: headless
    ::close(opened.fd);
    opened.fd = -1;
    opened.mode = TerminalMode(-1);  // its settings must never be written to a reused descriptor
  }
  return opened;
}

SysopTerminal::SysopTerminal(ScreenMemory& screen, HostSignals& host, Clock& clock,
                             bool callerOnStandardIo)
    : SysopTerminal(Open(callerOnStandardIo), screen, host, clock) {}

SysopTerminal::SysopTerminal(Opened opened, ScreenMemory& screen, HostSignals& host, Clock& clock)
    : host_(host),
      fd_(opened.fd),
      mode_(opened.mode),
      live_(opened.live),
      renderer_(screen, [this](std::string_view bytes) { return WriteAll(fd_, bytes); }),
      keyboard_(
          opened.live ? opened.fd : -1, [&clock] { return clock.Monotonic(); },
          [this] { Gone(); }) {}

SysopTerminal::~SysopTerminal() {
  if (fd_ >= 0) ::close(fd_);
}

void SysopTerminal::Flush() {
  if (!live_ || shellRunning_) return;
  if (painted_)
    renderer_.Flush();
  else
    Repaint();
}

void SysopTerminal::Repaint() {
  if (!live_ || shellRunning_) return;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    renderer_.SetSize(size.ws_row, size.ws_col);
  renderer_.Repaint();
  painted_ = true;
}

void SysopTerminal::Gone() {
  host_.Raise(HostEvent::SysopHangup);
  live_ = false;
}

void SysopTerminal::GiveBack() {
  if (!live_) return;
  if (painted_) renderer_.Release();
  mode_.Restore();
}

void SysopTerminal::Take() {
  if (!mode_.Saved() || restored_) return;
  live_ = mode_.EnterRaw();
  Repaint();
}

void SysopTerminal::LetTheCallerHaveIt() {
  if (!live_ || !TerminalIsCallers(fd_)) return;
  GiveBack();
  keyboard_.Detach();
  live_ = false;
  mode_ = TerminalMode(-1);
}

void SysopTerminal::HandToShell() {
  if (!live_) return;
  GiveBack();
  shellRunning_ = true;
}

void SysopTerminal::TakeFromShell() {
  if (!shellRunning_) return;
  shellRunning_ = false;
  Take();
}

void SysopTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (live_ && painted_) renderer_.Release();
  // Also after a hangup: harmless on a dead terminal, and it disarms the abort path.
  mode_.Restore();
  live_ = false;  // anything written after this goes to standard error
}

bool SysopTerminal::Release() {
  const bool had = live_ && !shellRunning_;
  if (had) GiveBack();
  return had;
}

void SysopTerminal::Continued() {
  if (live_ && !shellRunning_) Take();
}

void SysopTerminal::TerminalInWait::BeforeSleep() {
  terminal.keyboard_.Sleeps();
  terminal.Flush();
}

bool SysopTerminal::TerminalInWait::InputWaiting() {
  return !terminal.shellRunning_ && terminal.keyboard_.HasKey();
}

std::optional<Deadline> SysopTerminal::TerminalInWait::OwnDeadline() {
  return terminal.keyboard_.EscapeDeadline();
}

void SysopTerminal::TerminalInWait::WaitsFor(std::vector<WaitFor>& into) {
  // -1 when headless or once the terminal's input is gone
  if (terminal.keyboard_.Fd() >= 0 && !terminal.shellRunning_)
    into.push_back({.fd = terminal.keyboard_.Fd(), .readable = true});
}

void SysopTerminal::TerminalInWait::Arrived(const WaitArrival& arrival) {
  if (arrival.readable)
    terminal.keyboard_.ReadReady();
  else
    terminal.keyboard_.ReadAvailable();
}

void SysopTerminal::TerminalInWait::AfterWake() { terminal.keyboard_.CheckEscapeGap(); }
