// The board checks of a thousand boards on listeners of 127.0.0.1 that each answer after a
// delay: the wall time of one run against its bound, entries / N x the answer delay (the
// time the answers alone take with N boards at once), given beside it as bound_s and
// as wall_per_bound, the ratio of the two. Each case runs five times: min, median and max.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/support/loopback_boards.h"
#include "tools/list/verify_probe.h"

namespace {

constexpr int Boards = 1000;

void VerifyThousandBoards(benchmark::State& state) {
  const int parallel = static_cast<int>(state.range(0));
  const std::chrono::milliseconds delay(state.range(1));
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
    limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  LoopbackBoards listeners(delay);
  std::vector<NetAddress> addresses;
  for (int i = 0; i < Boards; ++i)
    addresses.push_back({NetScheme::Telnet, "127.0.0.1", listeners.Add(BoardManner::Telnet)});
  listeners.Start();
  ProbeSettings settings;
  settings.parallel = parallel;
  settings.timeout = std::chrono::seconds(10);
  std::size_t reached = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<ProbeResult> results = ProbeBoards(addresses, settings);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reached = static_cast<std::size_t>(std::count_if(
        results.begin(), results.end(), [](const ProbeResult& r) { return r.reached; }));
  }
  if (reached != static_cast<std::size_t>(Boards)) state.SkipWithError("a board was not reached");
  const double bound =
      static_cast<double>(Boards) / parallel * std::chrono::duration<double>(delay).count();
  state.counters["bound_s"] = bound;
  state.counters["wall_per_bound"] = wall / static_cast<double>(state.iterations()) / bound;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

// {boards at once, answer delay in ms}: the default 16, and more at once with shorter waits.
BENCHMARK(VerifyThousandBoards)
    ->ArgNames({"parallel", "delay_ms"})
    ->Args({16, 50})
    ->Args({100, 50})
    ->Args({200, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

BENCHMARK_MAIN();
