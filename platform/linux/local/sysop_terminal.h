// The sysop's own terminal: which terminal the door may use, raw mode while the door draws on
// it, the screen rendered there and its keys read, job control (the terminal given back while
// the door is stopped, taken again after), a change of size, the hand-over to a shell, and a
// terminal that turns out to be the caller's. Holds the terminal, its saved settings, the
// renderer and the keyboard.
#pragma once

#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/linux/host/signals.h"
#include "platform/linux/host/terminal_mode.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/local/keyboard.h"
#include "platform/linux/vt/terminal_renderer.h"
#include "platform/pc/screen_memory.h"

// The local terminal, opened, or -1 for a headless screen. It is the terminal the door was
// started on (/dev/tty) when that is a terminal in whose foreground the door runs; when the
// caller is on standard input or output, a /dev/tty that is that same device is the caller's,
// so the door then runs headless.
int OpenLocalTerminal(bool callerOnStandardIo);
// With the caller on standard input or output: true when the terminal fd is theirs.
bool TerminalIsCallers(int fd);

class SysopTerminal final : public JobControl {
 public:
  // Opens the terminal and puts it in raw mode; nothing is drawn before the first Flush.
  // The keyboard's hang-up raises SysopHangup on host.
  SysopTerminal(ScreenMemory& screen, HostSignals& host, Clock& clock, bool callerOnStandardIo);
  ~SysopTerminal() override;
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // The first flush draws the whole screen: nothing reaches the terminal before the door
  // has read its drop file, which may say that the terminal is the caller's.
  void Flush();
  // Whether the door draws on a terminal now.
  bool Showing() const { return live_ && renderer_.Live(); }
  // A terminal of the door's own, and whether it is the caller's after all.
  bool Live() const { return live_; }
  bool IsCallers() const { return TerminalIsCallers(fd_); }
  // The drop file put the caller on standard input and output and this terminal is theirs:
  // given back untouched for the caller's line to take over, and no longer read.
  void LetTheCallerHaveIt();
  // The one hand-over to a shell and back: meanwhile nothing is drawn and no key is read,
  // and the terminal has its own settings. The descriptor the shell runs on, -1 headless.
  int ShellFd() const { return live_ ? fd_ : -1; }
  void HandToShell();
  void TakeFromShell();
  // Draws what is still pending and gives the terminal back its own settings, for good.
  // Safe to call more than once; also run from the signal paths.
  void Restore();

  // As full-screen programs do: the shell gets its terminal back in its normal mode while
  // the door is stopped, and the door takes it again, drawn afresh, after fg. While a shell
  // runs the terminal is already the shell's.
  bool Release() override;
  void Reclaim() override { Take(); }
  // The shell may have reset the terminal meanwhile.
  void Continued() override;
  void Resized() override { Repaint(); }

  LinuxKeyboard& Keyboard() { return keyboard_; }
  // The terminal in the door's wait: the screen drawn before the door sleeps, the keys read
  // as they come.
  WaitParticipant& InWait() { return inWait_; }

 private:
  struct Opened {
    int fd = -1;
    TerminalMode mode{-1};
    bool live = false;
  };
  static Opened Open(bool callerOnStandardIo);
  SysopTerminal(Opened opened, ScreenMemory& screen, HostSignals& host, Clock& clock);

  void Repaint();  // the terminal's size now, then everything drawn afresh
  void GiveBack();
  void Take();
  void Gone();

  // The terminal in the wait: a held ESC decided once its gap has passed.
  struct TerminalInWait final : WaitParticipant {
    explicit TerminalInWait(SysopTerminal& owner) : terminal(owner) {}
    void BeforeSleep() override;
    bool InputWaiting() override;
    std::optional<Deadline> OwnDeadline() override;
    void WaitsFor(std::vector<WaitFor>& into) override;
    void Looked() override { terminal.keyboard_.Looked(); }
    // A hangup or a closed descriptor is found out by the reading itself.
    void Arrived(const WaitArrival& arrival) override;
    void AfterWake() override;
    SysopTerminal& terminal;
  };
  // Each member is made from the constructor's arguments alone, so their order carries
  // nothing.
  HostSignals& host_;
  int fd_;
  TerminalMode mode_;
  bool live_;
  bool restored_ = false;
  bool painted_ = false;
  bool shellRunning_ = false;  // the terminal is the shell's
  TerminalRenderer renderer_;
  LinuxKeyboard keyboard_;
  TerminalInWait inWait_{*this};
};
