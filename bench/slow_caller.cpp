// A caller who reads 2 MB/s, on a pseudo-terminal and on a socket: 1 MB of listing text
// through DoorWrite and the machine's own serial lines in its wait loop, against the same
// reader fed the same bytes by a plain write loop that waits in poll() for room. Runs the
// two in turn, several times, in one process, and prints min/median/max MB/s of each and the
// ratio of the medians.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/listing_text.h"
#include "terminal/console.h"

namespace {

constexpr double ReaderRate = 2e6;  // bytes a second
constexpr std::size_t TotalBytes = 1 << 20;
constexpr int Runs = 5;

// Reads at most ReaderRate bytes a second, in the small steps a terminal program takes.
class SlowReader {
 public:
  explicit SlowReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~SlowReader() {
    stop_ = true;
    thread_.join();
  }
  void WaitFor(std::size_t bytes) {
    while (received_.load() < bytes) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::size_t Received() const { return received_.load(); }

 private:
  void Run() {
    std::vector<char> buffer(1 << 16);
    const auto start = std::chrono::steady_clock::now();
    while (!stop_) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double allowed = elapsed * ReaderRate - static_cast<double>(read_);
      if (allowed < 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      pollfd poll{fd_, POLLIN, 0};
      if (::poll(&poll, 1, 10) <= 0) continue;
      const auto most = std::min(buffer.size(), static_cast<std::size_t>(allowed));
      const ssize_t n = ::read(fd_, buffer.data(), most);
      if (n > 0) {
        read_ += static_cast<std::size_t>(n);
        received_ += static_cast<std::size_t>(n);
      }
    }
  }
  int fd_;
  std::size_t read_ = 0;
  std::atomic<std::size_t> received_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The door's end of a line and the caller's: a socket pair, or a pseudo-terminal whose
// slave the door opens as a serial device and whose master the caller reads.
struct Line {
  explicit Line(bool pty) {
    if (pty) {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::perror("openpty");
      termios raw{};
      tcgetattr(slave, &raw);
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      caller = master;
      door = slave;
      setting = ttyname(slave);
    } else {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::perror("socketpair");
      door = ends[0];
      caller = ends[1];
      setting = "fd:" + std::to_string(door);
    }
  }
  int door = -1, caller = -1;
  std::string setting;
};

double DoorWriteRun(bool pty, const std::vector<Str255>& pieces) {
  Line line(pty);
  double seconds = 0;
  const std::size_t bytes = BytesOf(pieces);
  {
    LineMachine door(line.setting);
    SlowReader reader(line.caller);
    const auto start = std::chrono::steady_clock::now();
    for (const Str255& piece : pieces) DoorWrite(piece);
    door.Drain();
    reader.WaitFor(bytes);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ::close(line.caller);
  if (pty) ::close(line.door);  // the device endpoint opened its own
  return static_cast<double>(bytes) / seconds / 1e6;
}

double PlainWriteRun(bool pty, const std::vector<Str255>& pieces) {
  Line line(pty);
  fcntl(line.door, F_SETFL, fcntl(line.door, F_GETFL) | O_NONBLOCK);
  SlowReader reader(line.caller);
  const std::size_t bytes = BytesOf(pieces);
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : pieces) {
    const std::string_view text = piece.View();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(line.door, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      pollfd poll{line.door, POLLOUT, 0};
      ::poll(&poll, 1, 1000);
    }
  }
  reader.WaitFor(bytes);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(line.door);
  ::close(line.caller);
  return static_cast<double>(bytes) / seconds / 1e6;
}

struct Spread {
  double min, median, max;
};

Spread SpreadOf(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  return {rates.front(), rates[rates.size() / 2], rates.back()};
}

}  // namespace

int main() {
  const std::vector<Str255> pieces = ListingPieces(TotalBytes);
  std::printf("%zu bytes to a caller reading %.1f MB/s, %d runs each\n", BytesOf(pieces),
              ReaderRate / 1e6, Runs);
  for (const bool pty : {true, false}) {
    std::vector<double> door, plain;
    for (int run = 0; run < Runs; ++run) {
      door.push_back(DoorWriteRun(pty, pieces));
      plain.push_back(PlainWriteRun(pty, pieces));
    }
    const Spread d = SpreadOf(door), p = SpreadOf(plain);
    const char* name = pty ? "pty" : "socket";
    std::printf("%-6s DoorWrite   min %6.3f  median %6.3f  max %6.3f MB/s\n", name, d.min, d.median,
                d.max);
    std::printf("%-6s write loop  min %6.3f  median %6.3f  max %6.3f MB/s\n", name, p.min, p.median,
                p.max);
    std::printf("%-6s DoorWrite / write loop (medians) %.3f\n", name, d.median / p.median);
  }
  return 0;
}
