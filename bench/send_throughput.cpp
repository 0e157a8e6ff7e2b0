// Output throughput to a remote caller: 10 MB of ANSI text through DoorWrite (local screen
// and the serial driver, in runs into the UART model of the Linux machine's lines, batched
// onto a socket), against the same bytes written to the same socket with a plain write loop,
// and against libvterm parsing them fed 4 KB at a time; and a listing of 32766 entries
// through DoorWrite to a socket caller against the plain write loop of the same bytes. Run
// with repetitions: prints min/median/max MB/s of each and the ratios of the medians.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/listing_text.h"
#include "bench/socket_reader.h"
#include "terminal/console.h"

#if SKARNVIK_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace {

constexpr std::size_t TotalBytes = 10 * 1024 * 1024;

// Pieces of at most 255 bytes, as the door writes them: colours, text and line ends.
std::vector<Str255> AnsiPieces() {
  std::vector<Str255> pieces;
  std::size_t total = 0;
  for (int n = 0; total < TotalBytes; ++n) {
    std::string piece = "\x1b[0;1;3" + std::to_string(n % 8) + ";40mEntry " + std::to_string(n) +
                        "\x1b[0;36;40m: The Lighthouse BBS, 555-123-4567, open all night " +
                        "for callers of every kind\x1b[0;37;40m\r\n";
    total += piece.size();
    pieces.emplace_back(piece);
  }
  return pieces;
}

const std::vector<Str255>& Pieces() {
  static const std::vector<Str255> pieces = AnsiPieces();
  return pieces;
}

const std::vector<Str255>& Listing() {
  static const std::vector<Str255> pieces = ListingPieces();
  return pieces;
}

// Every repetition's rate, by name.
std::map<std::string, std::vector<double>> MegabytesPerSecond;

void Record(benchmark::State& state, const char* name, std::size_t bytes, double seconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  MegabytesPerSecond[name].push_back(static_cast<double>(bytes) *
                                     static_cast<double>(state.iterations()) / seconds / 1e6);
}

double Median(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

void DoorWriteToSocket(benchmark::State& state, const std::vector<Str255>& pieces,
                       const char* name) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) state.SkipWithError("socketpair");
  SocketReader reader(ends[1]);
  LineMachine door("fd:" + std::to_string(ends[0]));  // the line closes the door's end
  const std::size_t bytes = BytesOf(pieces);
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = reader.Received();
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : pieces) DoorWrite(piece);
    door.Drain();
    reader.WaitFor(before + bytes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Record(state, name, bytes, seconds);
}

void DoorWriteAnsi(benchmark::State& state) { DoorWriteToSocket(state, Pieces(), "DoorWrite"); }
void DoorWriteListing(benchmark::State& state) {
  DoorWriteToSocket(state, Listing(), "listing DoorWrite");
}

void PlainWriteLoop(benchmark::State& state, const std::vector<Str255>& pieces, const char* name) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) state.SkipWithError("socketpair");
  SocketReader reader(ends[1]);
  const std::size_t bytes = BytesOf(pieces);
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = reader.Received();
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : pieces) {
      const std::string_view text = piece.View();
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(ends[0], text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
      }
    }
    reader.WaitFor(before + bytes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Record(state, name, bytes, seconds);
  ::close(ends[0]);
}

void PlainWriteAnsi(benchmark::State& state) { PlainWriteLoop(state, Pieces(), "write loop"); }
void PlainWriteListing(benchmark::State& state) {
  PlainWriteLoop(state, Listing(), "listing write loop");
}

#if SKARNVIK_HAVE_LIBVTERM
void LibvtermParse(benchmark::State& state) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* vtScreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vtScreen, 1);
  std::string text;
  for (const Str255& piece : Pieces()) text += piece.View();
  const std::size_t bytes = text.size();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes; at += 4096)
      vterm_input_write(vt, text.data() + at, std::min<std::size_t>(4096, bytes - at));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  vterm_free(vt);
  Record(state, "libvterm", bytes, seconds);
}
BENCHMARK(LibvtermParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

BENCHMARK(DoorWriteAnsi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PlainWriteAnsi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(DoorWriteListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PlainWriteListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, rates] : MegabytesPerSecond) {
    const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
    std::printf("%-20s min %8.1f  median %8.1f  max %8.1f MB/s  (%zu runs)\n", name.c_str(), *low,
                Median(rates), *high, rates.size());
  }
  const auto ratio = [](const char* a, const char* b) {
    const auto x = MegabytesPerSecond.find(a), y = MegabytesPerSecond.find(b);
    if (x == MegabytesPerSecond.end() || y == MegabytesPerSecond.end()) return;
    std::printf("%s / %s (medians) %.3f\n", a, b, Median(x->second) / Median(y->second));
  };
  ratio("DoorWrite", "libvterm");
  ratio("DoorWrite", "write loop");
  ratio("listing DoorWrite", "listing write loop");
  return 0;
}
