// The UTF-8 filter against the plain line on four streams (ANSI, plain text, box-drawing, the
// listing): DoorWrite of each stream to a socket caller who reads as fast as it can, once on
// "fd:N" and once on "fd:N,utf8", side by side in one process. The caller of the filtered line
// must receive exactly the stream as UTF-8. Prints min/median/max MB/s (of the door's bytes)
// of each and the ratio of the medians.
// Usage: utf8_filter [RUNS [STREAM]] (STREAM: the name of the one stream to run)
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The caller compares what it reads with what it must receive as it goes, so that it reads
// as fast as the plain caller and holds no copy.
class CheckingReader {
 public:
  CheckingReader(int fd, const std::string& expected)
      : fd_(fd), expected_(expected), thread_([this] { Run(); }) {}
  ~CheckingReader() { ::close(fd_); }
  CheckingReader(const CheckingReader&) = delete;
  CheckingReader& operator=(const CheckingReader&) = delete;
  // True when exactly the expected bytes came.
  bool Join() {
    thread_.join();
    return same_ && got_ == expected_.size();
  }

 private:
  void Run() {
    std::vector<char> buffer(1 << 16);
    while (got_ < expected_.size()) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) return;
      const auto size = static_cast<std::size_t>(n);
      same_ = same_ && got_ + size <= expected_.size() &&
              std::memcmp(buffer.data(), expected_.data() + got_, size) == 0;
      got_ += size;
    }
  }
  int fd_;
  const std::string& expected_;
  std::size_t got_ = 0;
  bool same_ = true;
  std::thread thread_;
};

double Run(const OutputStream& stream, const std::string& expected, bool utf8) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  CheckingReader reader(ends[1], expected);
  LineMachine door("fd:" + std::to_string(ends[0]) + (utf8 ? ",utf8" : ""));
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : stream.pieces) DoorWrite(piece);
  door.Drain();
  const bool same = reader.Join();
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  Check(same, "the caller received other bytes");
  return static_cast<double>(stream.bytes) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  signal(SIGPIPE, SIG_IGN);
  try {
    for (const OutputStream& stream : OutputStreams()) {
      if (argc > 2 && std::string_view(argv[2]) != stream.name) continue;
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
