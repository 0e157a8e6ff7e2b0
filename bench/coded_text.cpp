// Cost of coded texts on a local machine: a menu-sized text, and the worst fan-out of
// fields naming one another that the insertion bounds allow.
#include <benchmark/benchmark.h>

#include <string>

#include "door/session.h"
#include "platform/linux/dos_files.h"
#include "platform/linux/linux_modules.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"
#include "text/coded_text.h"

namespace {

struct StillClock final : Clock {
  TimeOfDay Now() override { return {12, 0, 0, 0}; }
  Date Today() override { return {1996, 3, 14}; }
  std::uint32_t BiosTicks() override { return 0; }
  std::chrono::milliseconds Monotonic() override { return std::chrono::milliseconds(0); }
  void Pause(std::chrono::milliseconds) override {}
  void IdleUntil(Deadline) override {}
};
struct NoKeys final : Keyboard {
  bool KeyPressed() override { return true; }
  std::uint8_t ReadKey() override { return 'k'; }
};
struct SilentConsole final : Console {
  void WriteStandardOutput(std::string_view) override {}
};
struct QuietHost final : Host {
  HostEvent PendingEvent() override { return HostEvent::None; }
  std::optional<std::string> Environment(const std::string&) override { return std::nullopt; }
};
struct NoProcesses final : Processes {
  bool RunCommandInterpreter(std::string_view) override { return false; }
};

struct LocalMachine {
  LocalMachine() { UseMachine(machine); }
  PcBus bus;
  NoKeys keyboard;
  ScreenMemory screen;
  StillClock clock;
  LinuxFiles files;
  SilentConsole console;
  QuietHost host;
  NoProcesses processes;
  LinuxModules modules;
  Machine machine{bus, keyboard, screen, clock, files, console, host, processes, modules};
};

void MenuText(benchmark::State& state) {
  LocalMachine local;
  SessionInfo.FirstName = "Ann";
  const Str255 text = "  `9[`%E`9] `3Add a board to the list, `UF `9- `!or `B1not`B0";
  for (auto _ : state) WriteCoded(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.Length()));
}
BENCHMARK(MenuText);

void WorstFanOut(benchmark::State& state) {
  LocalMachine local;
  std::string many;
  for (int i = 0; i < 85; ++i) many += "`UA";
  SessionInfo.UserName = Str255(many);
  many.clear();
  for (int i = 0; i < 85; ++i) many += "`UN";
  SessionInfo.UserAlias = Str255(many);
  const Str255 text(many);
  for (auto _ : state) WriteCoded(text);
}
BENCHMARK(WorstFanOut);

}  // namespace

BENCHMARK_MAIN();
