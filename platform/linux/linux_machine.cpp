// The Linux machine put together: the sysop's terminal (raw mode, renderer, keyboard) or a
// headless screen, the clock and the wait loop, files, console, signals, the shell, modules.
#include "platform/linux/linux_machine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "platform/linux/console/local_keyboards.h"
#include "platform/linux/console/socket.h"
#include "platform/linux/host/clock.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/host/processes.h"
#include "platform/linux/host/signals.h"
#include "platform/linux/host/terminal_mode.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/line/serial_lines.h"
#include "platform/linux/line/serial_setting.h"
#include "platform/linux/local/keyboard.h"
#include "platform/linux/local/standard_output.h"
#include "platform/linux/vt/terminal_renderer.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

struct LinuxMachine::Parts {
  explicit Parts(const Endpoints& endpoints);
  ~Parts();

  // The first flush draws the whole screen: nothing reaches the terminal before the door
  // has read its drop file, which may say that the terminal is the caller's.
  void FlushScreen() {
    sysopConsole.Flush();
    if (!live || shellRunning) return;
    if (painted)
      renderer.Flush();
    else
      Repaint();
  }
  // The terminal's size now, then everything drawn afresh.
  void Repaint() {
    if (!live || shellRunning) return;
    winsize size{};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      renderer.SetSize(size.ws_row, size.ws_col);
    renderer.Repaint();
    painted = true;
  }
  void TerminalGone() {
    host.Raise(HostEvent::SysopHangup);
    live = false;
  }
  // A signal's byte came: a stop asked for, a continue, a change of size.
  void OnSignals() {
    host.Drain();
    if (host.TakeStopRequest()) {
      // As full-screen programs do: the shell gets its terminal back in its normal mode
      // while the door is stopped, and the door takes it again, drawn afresh, after fg.
      // While a shell runs the terminal is already the shell's.
      const bool hadTerminal = live && !shellRunning;
      if (hadTerminal) GiveTerminalBack();
      host.StopProcess();
      if (hadTerminal) TakeTerminal();
    }
    // Continued after a stop the door did not make (SIGSTOP): the shell may have reset the
    // terminal meanwhile.
    if (host.TakeContinued() && live && !shellRunning) TakeTerminal();
    if (host.TakeResize()) Repaint();
  }
  void GiveTerminalBack() {
    if (!live) return;
    if (painted) renderer.Release();
    mode.Restore();
  }
  // The drop file put the caller on standard input and output: nothing more goes to
  // standard error, and a terminal that is the caller's is given back untouched for the
  // caller's line to take over.
  void CallerTookStandardIo() {
    console.SetHeadlessFd(-1);
    if (!live || !TerminalIsCallers(terminalFd)) return;
    GiveTerminalBack();
    keyboard.Detach();
    live = false;
    mode = TerminalMode(-1);
  }
  void TakeTerminal() {
    if (!mode.Saved() || restored) return;
    live = mode.EnterRaw();
    Repaint();
  }
  // The one hand-over of the sysop's terminal to a shell and back: meanwhile nothing is
  // drawn and no key is read, and the terminal has its own settings.
  void HandToShell() {
    if (!live || shellOnConsole) return;
    GiveTerminalBack();
    shellRunning = true;
  }
  void TakeFromShell() {
    if (shellOnConsole) {
      shellOnConsole = false;
      sysopConsole.CloseShellTerminal();
      return;
    }
    if (!shellRunning) return;
    shellRunning = false;
    TakeTerminal();
  }
  // Where the shell runs: on a console's own pseudo-terminal when Alt+D came from the
  // console or the door has no terminal, else on the sysop's terminal.
  int ShellTerminal() {
    if (sysopConsole.Attached() && (localKeys.LastFromConsole() || !live)) {
      const int fd = sysopConsole.OpenShellTerminal();
      shellOnConsole = fd >= 0;
      if (shellOnConsole) return fd;
    }
    return live ? terminalFd : -1;
  }
  // The door's wait while the shell runs: the caller's lines are served (what the caller
  // types collects in the receive ring) until the shell's pidfd says it has ended, the visit
  // is over (hang-up, SIGHUP, SIGTERM), or the console whose terminal the shell has is gone.
  bool WaitForShell(int exitedFd, const std::function<bool()>& visitGoesOn) {
    ShellInWait shell{exitedFd};
    wait.Join(shell);
    while (!shell.ended && visitGoesOn() && (!shellOnConsole || sysopConsole.Attached()))
      clock.IdleUntil(clock.Monotonic() + std::chrono::hours(1));
    wait.Leave(shell);
    return shell.ended;
  }

  // The shell's end in the wait: its pidfd turns readable.
  struct ShellInWait final : WaitParticipant {
    explicit ShellInWait(int exited) : fd(exited) {}
    void WaitsFor(std::vector<WaitFor>& into) override {
      into.push_back({.fd = fd, .readable = true});
    }
    void Arrived(const WaitArrival&) override { ended = true; }
    int fd;
    bool ended = false;
  };

  // The sysop's terminal in the wait: the screen drawn before the door sleeps, the keys read
  // as they come, a held ESC decided once its gap has passed.
  struct TerminalInWait final : WaitParticipant {
    explicit TerminalInWait(Parts& machine) : parts(machine) {}
    void BeforeSleep() override { parts.FlushScreen(); }
    bool InputWaiting() override { return !parts.shellRunning && parts.keyboard.HasKey(); }
    std::optional<Deadline> OwnDeadline() override { return parts.keyboard.EscapeDeadline(); }
    void WaitsFor(std::vector<WaitFor>& into) override {
      // -1 when headless or once the terminal's input is gone
      if (parts.keyboard.Fd() >= 0 && !parts.shellRunning)
        into.push_back({.fd = parts.keyboard.Fd(), .readable = true});
    }
    // A hangup or a closed descriptor is found out by the reading itself.
    void Arrived(const WaitArrival&) override { parts.keyboard.ReadAvailable(); }
    void AfterWake() override { parts.keyboard.CheckEscapeGap(); }
    Parts& parts;
  };

  // The signal pipe in the wait: a signal's byte wakes the door, which then looks at the
  // events (the door's own loops read them), stops and continues on SIGTSTP, and repaints
  // after a change of size.
  struct SignalsInWait final : WaitParticipant {
    explicit SignalsInWait(Parts& machine) : parts(machine) {}
    void WaitsFor(std::vector<WaitFor>& into) override {
      if (!closed && parts.host.WakeFd() >= 0)
        into.push_back({.fd = parts.host.WakeFd(), .readable = true});
    }
    void Arrived(const WaitArrival& arrival) override {
      if (arrival.closed) {
        closed = true;
        return;
      }
      parts.OnSignals();
    }
    Parts& parts;
    bool closed = false;
  };

  HostSignals host;
  Endpoints given;
  SerialLines::Environment environment =
      WithGivenEndpoints(given, [this](const std::string& name) { return host.Environment(name); });
  // A caller on standard input or output keeps the local screen off that line.
  int terminalFd = OpenLocalTerminal(SerialLines::CallerOnStandardIo(environment));
  TerminalMode mode{terminalFd};
  bool live = mode.EnterRaw();
  bool restored = false;
  bool painted = false;
  bool shellRunning = false;    // the terminal is the shell's
  bool shellOnConsole = false;  // a shell runs on the console's pseudo-terminal
  ScreenMemory screen;
  TerminalRenderer renderer{screen,
                            [this](std::string_view bytes) { return WriteAll(terminalFd, bytes); }};
  WaitLoop wait;
  LinuxClock clock{wait};
  LinuxKeyboard keyboard{live ? terminalFd : -1, [this] { return clock.Monotonic(); },
                         [this] { TerminalGone(); }};
  LinuxFiles files;
  LinuxConsole console{screen, [this] { return live && renderer.Live(); },
                       [this] { FlushScreen(); }, SerialLines::HeadlessMessageFd(environment)};
  // A second source of local keys and a second target of the screen: the sysop console.
  LinuxKeyboard consoleKeys{-1, [this] { return clock.Monotonic(); }, nullptr};
  LocalKeyboards localKeys{keyboard, consoleKeys};
  ConsoleSocket sysopConsole{environment,
                             {screen, consoleKeys, [this](std::string_view line) {
                                console.WriteStandardOutput(std::string(line) + "\r\n");
                              }}};
  LinuxProcesses processes{
      [this](const std::string& name) { return host.Environment(name); },
      {[this] { return ShellTerminal(); }, [this] { HandToShell(); }, [this] { TakeFromShell(); },
       [this](int exitedFd, const std::function<bool()>& visitGoesOn) {
         return WaitForShell(exitedFd, visitGoesOn);
       }}};
  LinuxModules modules;
  PcBus bus;
  std::unique_ptr<SerialLines> lines;  // made once the terminal is settled
  std::optional<Machine> machine;      // and the machine with them
  TerminalInWait terminalInWait{*this};
  SignalsInWait signalsInWait{*this};
};

LinuxMachine::Parts::Parts(const Endpoints& endpoints) : given(endpoints) {
  if (!live && terminalFd >= 0) {  // not a terminal the door can drive: headless
    ::close(terminalFd);
    terminalFd = -1;
    mode = TerminalMode(-1);  // its settings must never be written to a reused descriptor
  }
  lines = std::make_unique<SerialLines>(
      bus, environment,
      SerialLines::Hooks{[this] { return host.PendingEvent(); }, [this] { CallerTookStandardIo(); },
                         [this](const std::string& text) {
                           console.WriteStandardOutput("\xFE " + text + "\r\n");
                         }});
  console.SetCallerMayBeOnStandardIo([this] {
    return !lines->CallerLineNamed() &&
           (!(live && renderer.Live()) || TerminalIsCallers(terminalFd));
  });
  // The wait's participants, in the order each is asked: the caller's lines first (their
  // batches go out before the screen is drawn), then the sysop's terminal, the sysop console
  // and the signals.
  wait.Join(*lines);
  wait.Join(terminalInWait);
  wait.Join(sysopConsole);
  wait.Join(signalsInWait);
  machine.emplace(Machine{.ports = bus,
                          .keyboard = localKeys,
                          .screen = screen,
                          .clock = clock,
                          .files = files,
                          .console = console,
                          .host = host,
                          .processes = processes,
                          .modules = modules,
                          .sysopConsole = sysopConsole,
                          .callerLines = *lines});
}

LinuxMachine::Parts::~Parts() {
  if (terminalFd >= 0) ::close(terminalFd);
}

LinuxMachine::LinuxMachine(const Endpoints& endpoints)
    : parts_(std::make_unique<Parts>(endpoints)) {}

LinuxMachine::~LinuxMachine() { RestoreTerminal(); }

Machine& LinuxMachine::Get() { return *parts_->machine; }

void LinuxMachine::RestoreTerminal() {
  Parts& parts = *parts_;
  if (parts.restored) return;
  parts.restored = true;
  parts.sysopConsole.StopListening();  // an end the exit procedure did not see
  if (parts.live && parts.painted) parts.renderer.Release();
  // Also after a hangup: harmless on a dead terminal, and it disarms the abort path.
  parts.mode.Restore();
  parts.live = false;  // anything written after this goes to standard error
}
