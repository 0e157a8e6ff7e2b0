// A machine with no sysop: no keys, a clock that stands still, a console that keeps what the
// door writes, no host events and no shell; screen memory and a file layer of the caller's
// choice. For the companion tools, benchmarks and fuzz targets that run the door's own code.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

struct NoKeyboard final : Keyboard {
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
};

struct StillClock final : Clock {
  TimeOfDay Now() override { return time; }
  Date Today() override { return date; }
  std::uint32_t BiosTicks() override { return 0; }
  std::chrono::milliseconds Monotonic() override { return std::chrono::milliseconds(0); }
  void Pause(std::chrono::milliseconds) override {}
  void IdleUntil(Deadline) override {}
  TimeOfDay time{12, 0, 0, 0};
  Date date{1996, 3, 14};
};

struct HeldConsole final : Console {
  void WriteStandardOutput(std::string_view bytes) override { held.append(bytes); }
  std::string held;
};

struct QuietHost final : Host {
  HostEvent PendingEvent() override { return HostEvent::None; }
  std::optional<std::string> Environment(const std::string&) override { return std::nullopt; }
};

// No events, but the process's own environment: for a tool that reads what the door would.
struct EnvironmentHost final : Host {
  HostEvent PendingEvent() override { return HostEvent::None; }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

struct NoProcesses final : Processes {
  bool RunCommandInterpreter(std::string_view, const std::function<bool()>&) override {
    return false;
  }
};

// The parts, a base of their own: they are all made before the machine that refers to them,
// whatever order they are declared in.
template <typename FilesType, typename KeyboardType, typename HostType>
struct QuietParts {
  PcBus bus;
  KeyboardType keyboard;
  ScreenMemory screen;
  StillClock clock;
  FilesType files;
  HeldConsole console;
  HostType host;
  NoProcesses processes;
  LinuxModules modules;
};

template <typename FilesType = LinuxFiles, typename KeyboardType = NoKeyboard,
          typename HostType = QuietHost>
struct QuietMachine : QuietParts<FilesType, KeyboardType, HostType> {
  Machine machine{.ports = this->bus,
                  .keyboard = this->keyboard,
                  .screen = this->screen,
                  .clock = this->clock,
                  .files = this->files,
                  .console = this->console,
                  .host = this->host,
                  .processes = this->processes,
                  .modules = this->modules};
};
