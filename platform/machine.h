// The machine the door runs on: one object with the PC's devices and DOS's services.
// main.cpp or a test fixture picks it once; the door calls the thin functions below.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/caller_lines.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/modules.h"
#include "platform/ports.h"
#include "platform/processes.h"
#include "platform/screen.h"
#include "platform/sysop_console.h"

struct Machine {
  Ports& ports;
  Keyboard& keyboard;
  TextScreen& screen;
  Clock& clock;
  Files& files;
  Console& console;
  Host& host;
  Processes& processes;
  Modules& modules;
  SysopConsole& sysopConsole = NoConsole();  // a machine without one need not name it
  CallerLines& callerLines = NoLines();      // likewise
};

void UseMachine(Machine& machine);

// Inline: every port access and every screen cell of the door comes through here.
inline Machine* MachineInUse = nullptr;
[[noreturn]] void NoMachineInUse();
inline Machine& CurrentMachine() {
  if (MachineInUse == nullptr) NoMachineInUse();  // a door without a machine is a bug
  return *MachineInUse;
}

inline std::uint8_t In(std::uint16_t port) { return CurrentMachine().ports.In(port); }
inline void Out(std::uint16_t port, std::uint8_t value) { CurrentMachine().ports.Out(port, value); }
inline std::size_t OutRun(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  return CurrentMachine().ports.OutRun(port, bytes);
}
inline bool KeyPressed() { return CurrentMachine().keyboard.KeyPressed(); }
inline std::uint8_t ReadKey() { return CurrentMachine().keyboard.ReadKey(); }
inline TextScreen& Screen() { return CurrentMachine().screen; }
inline Clock& SystemClock() { return CurrentMachine().clock; }
inline Files& DosFiles() { return CurrentMachine().files; }
inline void WriteStandardOutput(std::string_view bytes) {
  CurrentMachine().console.WriteStandardOutput(bytes);
}
inline void WriteStartupError(std::string_view bytes) {
  CurrentMachine().console.WriteStartupError(bytes);
}
inline void Delay(std::chrono::milliseconds length) { CurrentMachine().clock.Pause(length); }
inline SysopConsole& TheSysopConsole() { return CurrentMachine().sysopConsole; }
inline HostEvent PendingHostEvent() { return CurrentMachine().host.PendingEvent(); }
inline std::optional<std::string> GetEnvironment(const std::string& name) {
  return CurrentMachine().host.Environment(name);
}
