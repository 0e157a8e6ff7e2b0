// Cost of coded texts on a local machine: a menu-sized text, and the worst fan-out of
// fields naming one another that the insertion bounds allow.
#include "text/coded_text.h"

#include <benchmark/benchmark.h>

#include <string>

#include "app/door_state.h"
#include "base/session.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

namespace {

// A key is always waiting, so a pause code never waits.
struct AlwaysKey final : Keyboard {
  bool KeyPressed() override { return true; }
  std::uint8_t ReadKey() override { return 'k'; }
};

struct LocalMachine : QuietMachine<LinuxFiles, AlwaysKey> {
  LocalMachine() {
    ResetDoorState();  // each benchmark's session from scratch
    UseMachine(machine);
  }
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
