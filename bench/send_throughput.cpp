// Output throughput to a remote caller: 10 MB of ANSI text through DoorWrite (local screen
// and the serial driver, byte by byte into the UART model, batched onto a socket), against
// the same bytes written to the same socket with a plain write loop, and against libvterm
// parsing them. Prints MB/s of each and the two ratios at the end.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/door_state.h"
#include "base/session.h"
#include "platform/linux/dos_files.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/linux/serial_endpoints.h"
#include "platform/linux/wait_loop.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/pic.h"
#include "platform/pc/screen_memory.h"
#include "platform/pc/uart.h"
#include "terminal/console.h"
#include "terminal/serial.h"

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

std::size_t PieceBytes() {
  std::size_t total = 0;
  for (const Str255& piece : Pieces()) total += piece.Length();
  return total;
}

// The caller: reads as fast as the socket gives.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Reader() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }
  void WaitFor(std::size_t bytes) {
    while (received_.load() < bytes) std::this_thread::yield();
  }
  std::size_t Received() const { return received_.load(); }

 private:
  void Run() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) return;
      received_ += static_cast<std::size_t>(n);
    }
  }
  int fd_;
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

std::map<std::string, double> MegabytesPerSecond;

void Record(benchmark::State& state, const char* name, std::size_t bytes, double seconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  MegabytesPerSecond[name] =
      static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds / 1e6;
}

// The one card in the wait: its batch goes out before a sleep, its line is polled after.
struct CardInWait final : WaitParticipant {
  explicit CardInWait(PcBus& cardBus) : bus(cardBus) {}
  void BeforeSleep() override { bus.BeforeSleep(); }
  void AfterWake() override { bus.AfterWake(); }
  PcBus& bus;
};

void DoorWriteToSocket(benchmark::State& state) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) state.SkipWithError("socketpair");
  PcBus bus;
  Pic8259Pair pic;
  Uart16550 uart(0x3F8, 4);
  auto endpoint = MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(ends[0])), nullptr);
  uart.Connect(endpoint.get());
  pic.Connect(uart);
  bus.Attach(pic);
  bus.Attach(uart);
  bus.AttachController(pic);
  NoKeyboard keyboard;
  ScreenMemory screen;
  CardInWait card{bus};
  WaitLoop wait;
  wait.Join(card);
  LinuxClock clock{wait};
  LinuxFiles files;
  HeldConsole console;
  QuietHost host;
  NoProcesses processes;
  LinuxModules modules;
  Machine machine{bus, keyboard, screen, clock, files, console, host, processes, modules};
  UseMachine(machine);
  ResetDoorState();
  SessionInfo.BaudRate = 115200;
  SerialOpen(1);
  SerialConfigure(115200, 8, 0, 1);
  Reader reader(ends[1]);

  const std::size_t bytes = PieceBytes();
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = reader.Received();
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : Pieces()) DoorWrite(piece);
    while (uart.BatchPending() != 0) clock.Pause(std::chrono::milliseconds(0));  // last batch
    reader.WaitFor(before + bytes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SerialClose();
  Record(state, "DoorWrite", bytes, seconds);
  ::close(ends[0]);
}

void PlainWriteLoop(benchmark::State& state) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) state.SkipWithError("socketpair");
  Reader reader(ends[1]);
  const std::size_t bytes = PieceBytes();
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = reader.Received();
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : Pieces()) {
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
  Record(state, "write loop", bytes, seconds);
  ::close(ends[0]);
}

#if SKARNVIK_HAVE_LIBVTERM
void LibvtermParse(benchmark::State& state) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* vtScreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vtScreen, 1);
  const std::size_t bytes = PieceBytes();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : Pieces()) {
      const std::string_view text = piece.View();
      vterm_input_write(vt, text.data(), text.size());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  vterm_free(vt);
  Record(state, "libvterm", bytes, seconds);
}
BENCHMARK(LibvtermParse)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(DoorWriteToSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainWriteLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, rate] : MegabytesPerSecond)
    std::printf("%-12s %8.1f MB/s\n", name.c_str(), rate);
  const auto door = MegabytesPerSecond.find("DoorWrite");
  if (door == MegabytesPerSecond.end()) return 0;
  for (const char* other : {"write loop", "libvterm"})
    if (const auto found = MegabytesPerSecond.find(other); found != MegabytesPerSecond.end())
      std::printf("DoorWrite / %-10s %.3f\n", other, door->second / found->second);
  return 0;
}
