// The machine skarnvik-list runs the door's code on: real files, clock and wait loop (so a
// wait for another node's lock sleeps in poll()), no keys, no screen anyone sees, no shell.
#pragma once

#include "platform/linux/host/clock.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/host/wait_loop.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

struct ListMachine {
  PcBus bus;
  NoKeyboard keyboard;
  ScreenMemory screen;
  WaitLoop wait;
  LinuxClock clock{wait};
  LinuxFiles files;
  HeldConsole console;  // what the door's code would show locally: nobody reads it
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
};
