// The Linux machine put together: the sysop's terminal (raw mode, renderer, keyboard) or a
// headless screen, the clock and its idle wait, files, console, signals, the shell, modules.
#include "platform/linux/linux_machine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/dos_files.h"
#include "platform/linux/host_signals.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_console.h"
#include "platform/linux/linux_keyboard.h"
#include "platform/linux/linux_modules.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/serial_lines.h"
#include "platform/linux/terminal_mode.h"
#include "platform/linux/terminal_renderer.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

struct LinuxMachine::Parts {
  Parts();
  ~Parts();

  void FlushScreen() {
    if (live) renderer.Flush();
  }
  // The terminal's size now, then everything drawn afresh.
  void Repaint() {
    if (!live) return;
    winsize size{};
    if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      renderer.SetSize(size.ws_row, size.ws_col);
    renderer.Repaint();
  }
  void TerminalGone() {
    host.Raise(HostEvent::SysopHangup);
    clock.UnwatchFd(terminalFd);
    live = false;
  }
  void OnWake() {
    host.Drain();
    if (host.TakeResize()) Repaint();
  }
  void GiveTerminalBack() {
    if (!live) return;
    renderer.Release();
    mode.Restore();
  }
  void TakeTerminal() {
    if (!mode.Saved() || restored) return;
    live = mode.EnterRaw();
    Repaint();
  }

  HostSignals host;
  SerialLines::Environment environment = [this](const std::string& name) {
    return host.Environment(name);
  };
  // A caller on standard input or output keeps the local screen off that line.
  int terminalFd = OpenLocalTerminal(SerialLines::CallerOnStandardIo(environment));
  TerminalMode mode{terminalFd};
  bool live = mode.EnterRaw();
  bool restored = false;
  ScreenMemory screen;
  TerminalRenderer renderer{screen,
                            [this](std::string_view bytes) { return WriteAll(terminalFd, bytes); }};
  LinuxClock clock;
  LinuxKeyboard keyboard{live ? terminalFd : -1, [this] { return clock.Monotonic(); },
                         [this] { TerminalGone(); }};
  LinuxFiles files;
  LinuxConsole console{screen, [this] { return live && renderer.Live(); },
                       [this] { FlushScreen(); }, SerialLines::HeadlessMessageFd(environment)};
  LinuxProcesses processes{[this](const std::string& name) { return host.Environment(name); },
                           {[this] { return live ? terminalFd : -1; },
                            [this] { GiveTerminalBack(); }, [this] { TakeTerminal(); }}};
  LinuxModules modules;
  PcBus bus;
  Machine machine{bus, keyboard, screen, clock, files, console, host, processes, modules};
  std::unique_ptr<SerialLines> lines;  // made last: it chains onto the clock's hooks
};

LinuxMachine::Parts::Parts() {
  if (!live && terminalFd >= 0) {  // not a terminal the door can drive: headless
    ::close(terminalFd);
    terminalFd = -1;
    mode = TerminalMode(-1);  // its settings must never be written to a reused descriptor
  }
  clock.beforeSleep = [this] { FlushScreen(); };
  clock.inputReady = [this] { return keyboard.HasKey(); };
  clock.earlierWake = [this] { return keyboard.EscapeDeadline(); };
  clock.afterWake = [this] {
    keyboard.CheckEscapeGap();
    bus.DeliverInterrupts();
  };
  if (host.WakeFd() >= 0) clock.WatchFd(host.WakeFd(), [this] { OnWake(); });
  if (live) {
    clock.WatchFd(terminalFd, [this] { keyboard.ReadAvailable(); });
    Repaint();
  }
  lines = std::make_unique<SerialLines>(bus, clock, environment,
                                        [this] { return host.PendingEvent(); });
}

LinuxMachine::Parts::~Parts() {
  if (terminalFd >= 0) ::close(terminalFd);
}

LinuxMachine::LinuxMachine() : parts_(std::make_unique<Parts>()) {}

LinuxMachine::~LinuxMachine() { RestoreTerminal(); }

Machine& LinuxMachine::Get() { return parts_->machine; }

void LinuxMachine::RestoreTerminal() {
  Parts& parts = *parts_;
  if (parts.restored) return;
  parts.restored = true;
  if (parts.live) parts.renderer.Release();
  // Also after a hangup: harmless on a dead terminal, and it disarms the abort path.
  parts.mode.Restore();
  parts.live = false;  // anything written after this goes to standard error
}
