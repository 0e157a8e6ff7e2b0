// The UTF-8 filter against the plain line on four streams (ANSI, plain text, box-drawing, the
// listing): DoorWrite of each stream to a socket caller who reads as fast as it can, once on
// "fd:N" and once on "fd:N,utf8", side by side in one process. The caller of the filtered line
// must receive exactly the stream as UTF-8. Prints min/median/max MB/s (of the door's bytes)
// of each and the ratio of the medians.
// Usage: utf8_filter [RUNS]
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/output_streams.h"
#include "platform/linux/vt/cp437.h"
#include "terminal/console.h"

namespace {

using Seconds = std::chrono::duration<double>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// What the caller of the filtered line must receive: controls and ASCII as they are.
std::string AsUtf8(const OutputStream& stream) {
  std::string out;
  for (const Str255& piece : stream.pieces)
    for (const char c : piece.View()) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte < 0x80)
        out.push_back(c);
      else
        AppendUtf8(out, Cp437Glyph(byte));
    }
  return out;
}

// The caller keeps everything it reads, to be compared once the run is timed.
class KeepingReader {
 public:
  explicit KeepingReader(int fd, std::size_t expected) : fd_(fd) { got_.reserve(expected); }
  ~KeepingReader() { ::close(fd_); }
  KeepingReader(const KeepingReader&) = delete;
  KeepingReader& operator=(const KeepingReader&) = delete;
  void Start(std::size_t bytes) {
    thread_ = std::thread([this, bytes] {
      std::vector<char> buffer(1 << 16);
      while (got_.size() < bytes) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n <= 0) return;
        got_.append(buffer.data(), static_cast<std::size_t>(n));
      }
    });
  }
  const std::string& Join() {
    thread_.join();
    return got_;
  }

 private:
  int fd_;
  std::string got_;
  std::thread thread_;
};

double Run(const OutputStream& stream, const std::string& expected, bool utf8) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  KeepingReader reader(ends[1], expected.size());
  LineMachine door("fd:" + std::to_string(ends[0]) + (utf8 ? ",utf8" : ""));
  reader.Start(expected.size());
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : stream.pieces) DoorWrite(piece);
  door.Drain();
  const std::string& got = reader.Join();
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  Check(got == expected, "the caller received other bytes");
  return static_cast<double>(stream.bytes) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  signal(SIGPIPE, SIG_IGN);
  try {
    for (const OutputStream& stream : OutputStreams()) {
      std::string plainBytes;
      for (const Str255& piece : stream.pieces) plainBytes += piece.View();
      const std::string utf8Bytes = AsUtf8(stream);
      RunFigures plain, utf8;
      for (int run = 0; run < runs; ++run) {
        plain.values.push_back(Run(stream, plainBytes, false));
        utf8.values.push_back(Run(stream, utf8Bytes, true));
      }
      plain.Print(stream.name, "plain line", "MB/s");
      utf8.Print(stream.name, "UTF-8 filter", "MB/s");
      std::printf("%-12s UTF-8 / plain (medians) %.3f  (%.1f MB in, %.1f MB as UTF-8)\n",
                  stream.name, utf8.Median() / plain.Median(),
                  static_cast<double>(stream.bytes) / 1e6,
                  static_cast<double>(utf8Bytes.size()) / 1e6);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "utf8_filter: %s\n", e.what());
    return 1;
  }
  return 0;
}
