// What an attached sysop console costs the door: a screenful of changed cells drawn and
// flushed, as the door does before each wait, with no console (the anchor), with a console
// that reads everything, and with one that never reads. The last must cost no more than the
// second: its output is dropped, never waited for.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/console/attachment.h"
#include "platform/pc/screen_memory.h"

namespace {

void ChangeScreen(ScreenMemory& screen, int round) {
  for (int i = 0; i < 80 * 23; ++i)
    screen.WriteChar(static_cast<std::uint8_t>('A' + (i + round) % 26),
                     static_cast<std::uint8_t>(1 + (i + round) % 15));
}

enum class Console { None, Reading, NeverReading };

void FlushScreenful(benchmark::State& state, Console kind) {
  ScreenMemory screen;
  screen.SetWindow({1, 1, 80, 23});
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::atomic<bool> done{false};
  std::thread reader;
  if (kind == Console::Reading)
    reader = std::thread([&] {
      std::vector<char> buffer(1 << 16);
      while (!done)
        if (::recv(ends[1], buffer.data(), buffer.size(), 0) <= 0) std::this_thread::yield();
    });
  std::optional<ConsoleAttachment> console;
  if (kind != Console::None) console.emplace(ends[0], screen, 25, 80, nullptr);
  int round = 0;
  for (auto _ : state) {
    ChangeScreen(screen, ++round);
    if (console) console->Flush();
    benchmark::DoNotOptimize(screen.Cells().data());
  }
  done = true;
  if (reader.joinable()) reader.join();
  if (!console) ::close(ends[0]);
  ::close(ends[1]);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK_CAPTURE(FlushScreenful, NoConsole, Console::None)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);
BENCHMARK_CAPTURE(FlushScreenful, ReadingConsole, Console::Reading)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);
BENCHMARK_CAPTURE(FlushScreenful, NeverReadingConsole, Console::NeverReading)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

BENCHMARK_MAIN();
