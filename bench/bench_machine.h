// The Linux machine without a sysop, for benchmarks: real files, clock and wait loop, no keys,
// no host events, no shell. LineMachine adds the machine's own serial lines, COM1 standing on
// one setting, so a send that finds the line full waits in poll() for room, as in the door.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/door_state.h"
#include "base/session.h"
#include "platform/linux/host/clock.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/line/serial_lines.h"
#include "platform/linux/line/serial_setting.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "terminal/serial.h"

struct BenchMachine {
  PcBus bus;
  NoKeyboard keyboard;
  ScreenMemory screen;
  WaitLoop wait;
  LinuxClock clock{wait};
  LinuxFiles files;
  HeldConsole console;
  QuietHost host;
  NoProcesses processes;
  LinuxModules modules;
  Machine machine{.ports = bus,
                  .keyboard = keyboard,
                  .screen = screen,
                  .clock = clock,
                  .files = files,
                  .console = console,
                  .host = host,
                  .processes = processes,
                  .modules = modules};
  BenchMachine() { wait.Join(files.LockWatch()); }
};

// Opens COM1 at 115200 with all the time in the world, and closes it again at the end.
struct LineMachine : BenchMachine {
  explicit LineMachine(std::string setting)
      : lines(
            bus,
            [setting](const std::string& name) -> std::optional<std::string> {
              if (name == SerialSettingName(1)) return setting;
              return std::nullopt;
            },
            SerialLines::Hooks{[] { return HostEvent::None; }, {}, {}}) {
    wait.Join(lines);
    UseMachine(machine);
    ResetDoorState();
    SessionInfo.BaudRate = 115200;
    SessionInfo.MinutesLeft = 30000;  // no time limit ends a run
    SerialOpen(1);
    SerialConfigure(115200, 8, 0, 1);
  }
  ~LineMachine() {
    SerialClose();
    wait.Leave(lines);
  }
  LineMachine(const LineMachine&) = delete;
  LineMachine& operator=(const LineMachine&) = delete;

  // Until the card's last batch is on the line.
  // Until the card holds nothing. A wait ends when a flush hands on bytes the line held back,
  // but not for the last fresh bytes going out whole (an echo is no reason to wake): each
  // flush is looked at before the wait sleeps.
  void Drain() {
    for (;;) {
      clock.Pause(std::chrono::milliseconds(0));  // the flush, and what the line took after
      if ((In(0x3FD) & 0x40) != 0) return;
      clock.IdleUntil(clock.Monotonic() + std::chrono::milliseconds(55));
    }
  }

  SerialLines lines;
};
