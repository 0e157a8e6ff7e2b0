// The Linux machine put together from its wings: the sysop's terminal (local/) or a headless
// screen, the clock and the wait loop, files, signals, modules (host/), the sysop console and
// the shell's place (console/), the caller's lines (line/). It only composes: what each part
// does lives in its wing.
#include "platform/linux/linux_machine.h"

#include <memory>
#include <optional>

#include "platform/linux/console/local_keyboards.h"
#include "platform/linux/console/socket.h"
#include "platform/linux/console/sysop_shell.h"
#include "platform/linux/host/clock.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/host/processes.h"
#include "platform/linux/host/signals.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/line/serial_lines.h"
#include "platform/linux/line/serial_setting.h"
#include "platform/linux/local/keyboard.h"
#include "platform/linux/local/standard_output.h"
#include "platform/linux/local/sysop_terminal.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

// The members are of two kinds, and neither depends on the order it is declared in: parts
// made from the constructor's argument alone or holding only a reference to another part,
// and parts that need others at work, made one after another in the constructor and taken
// apart in the reverse order in the destructor.
struct LinuxMachine::Parts {
  explicit Parts(const Endpoints& endpoints);
  ~Parts();
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  // Both local screens drawn: for a message of the door's standard output that must be seen.
  void Flush() {
    if (sysopConsole) sysopConsole->Flush();  // not yet while it says why it is refused
    terminal->Flush();
  }
  // The drop file put the caller on standard input and output: nothing more goes to
  // standard error, and a terminal that is the caller's is given back untouched for the
  // caller's line to take over.
  void CallerTookStandardIo() {
    console->SetHeadlessFd(-1);
    terminal->LetTheCallerHaveIt();
  }

  SerialLines::Environment environment;
  HostSignals host;
  ScreenMemory screen;
  WaitLoop wait;
  LinuxClock clock{wait};
  LinuxFiles files;
  LinuxModules modules;
  PcBus bus;
  // A second source of local keys and a second target of the screen: the sysop console.
  LinuxKeyboard consoleKeys{-1, [this] { return clock.Monotonic(); }, nullptr};

  std::unique_ptr<SysopTerminal> terminal;
  std::unique_ptr<LinuxConsole> console;
  std::unique_ptr<LocalKeyboards> localKeys;
  std::unique_ptr<ConsoleSocket> sysopConsole;
  std::unique_ptr<SysopShell> shell;
  std::unique_ptr<LinuxProcesses> processes;
  std::unique_ptr<SerialLines> lines;
  std::unique_ptr<SignalsInWait> signalsInWait;
  std::optional<Machine> machine;
};

LinuxMachine::Parts::Parts(const Endpoints& endpoints)
    : environment(WithGivenEndpoints(endpoints, ProcessEnvironment)) {
  // A caller on standard input or output keeps the local screen off that line.
  terminal = std::make_unique<SysopTerminal>(screen, host, clock,
                                             SerialLines::CallerOnStandardIo(environment));
  console = std::make_unique<LinuxConsole>(
      screen, [this] { return terminal->Showing(); }, [this] { Flush(); },
      SerialLines::HeadlessMessageFd(environment));
  localKeys = std::make_unique<LocalKeyboards>(terminal->Keyboard(), consoleKeys);
  sysopConsole = std::make_unique<ConsoleSocket>(
      environment, ConsoleSocket::Wiring{screen, consoleKeys, [this](std::string_view line) {
                                           console->WriteStandardOutput(std::string(line) + "\r\n");
                                         }});
  shell = std::make_unique<SysopShell>(*terminal, *sysopConsole, *localKeys, wait, clock);
  processes = std::make_unique<LinuxProcesses>(ProcessEnvironment, shell->Hooks());
  lines = std::make_unique<SerialLines>(
      bus, environment,
      SerialLines::Hooks{[this] { return host.PendingEvent(); }, [this] { CallerTookStandardIo(); },
                         [this](const std::string& text) {
                           console->WriteStandardOutput("\xFE " + text + "\r\n");
                         }});
  console->SetCallerMayBeOnStandardIo([this] {
    return !lines->CallerLineNamed() && (!terminal->Showing() || terminal->IsCallers());
  });
  // The wait's participants, in the order each is asked: the caller's lines first (their
  // batches go out before the screen is drawn), then the sysop's terminal, the sysop console
  // and the signals.
  signalsInWait = std::make_unique<SignalsInWait>(host, *terminal);
  wait.Join(*lines);
  wait.Join(terminal->InWait());
  wait.Join(*sysopConsole);
  wait.Join(*signalsInWait);
  wait.Join(files.LockWatch());  // a wait for SKARNV.LCK ends when its holder lets go
  machine.emplace(Machine{.ports = bus,
                          .keyboard = *localKeys,
                          .screen = screen,
                          .clock = clock,
                          .files = files,
                          .console = *console,
                          .host = host,
                          .processes = *processes,
                          .modules = modules,
                          .sysopConsole = *sysopConsole,
                          .callerLines = *lines});
}

LinuxMachine::Parts::~Parts() {
  machine.reset();
  signalsInWait.reset();
  lines.reset();
  processes.reset();
  shell.reset();
  sysopConsole.reset();
  localKeys.reset();
  console.reset();
  terminal.reset();
}

LinuxMachine::LinuxMachine(const Endpoints& endpoints)
    : parts_(std::make_unique<Parts>(endpoints)) {}

LinuxMachine::~LinuxMachine() { RestoreTerminal(); }

Machine& LinuxMachine::Get() { return *parts_->machine; }

void LinuxMachine::RestoreTerminal() {
  parts_->sysopConsole->StopListening();  // an end the exit procedure did not see
  parts_->terminal->Restore();
}
