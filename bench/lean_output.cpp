// DoorWrite against a lean screen-and-socket path on four streams (ANSI, plain text,
// box-drawing, the listing), side by side in one process, each onto its own socket to a caller
// that reads as fast as it can. The lean path keeps the 80x25 screen's window of 23 rows as a ring,
// finds and stores runs of printable bytes 16 at a time and writes the socket 16 KB at a time;
// it knows only what the four streams hold (text, CR, LF and colour sequences), and at the end
// of every stream its screen, cursor and colour must be the door's. Prints min/median/max MB/s
// of each path on each stream and the ratio of the medians.
// Usage: lean_output [RUNS [STREAM]] (STREAM: the name of the one stream to run)
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/colour_order.h"
#include "base/current_attr.h"
#include "bench/bench_machine.h"
#include "bench/output_streams.h"
#include "platform/machine.h"
#include "sysop/status_line.h"
#include "terminal/console.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Seconds = std::chrono::duration<double>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// What both paths leave on the screen.
struct ScreenState {
  std::vector<std::uint8_t> cells;  // rows 1 to 23: character and attribute, row after row
  int column = 0, row = 0;          // from 1
  std::uint8_t attr = 0;
  bool operator==(const ScreenState&) const = default;
};

class LeanPath {
 public:
  // The window above the sysop's two status rows, which the door's output never reaches.
  static constexpr int Columns = 80, Rows = 23;
  static constexpr std::size_t SocketWrite = 16384;

  explicit LeanPath(int fd) : fd_(fd) {
    cells_.fill(Blank());
    out_.reserve(SocketWrite);
  }

  void Write(const std::uint8_t* bytes, std::size_t size) {
    Show(bytes, bytes + size);
    Send(bytes, size);
  }

  void Flush() {
    for (std::size_t done = 0; done < out_.size();) {
      const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
      Check(n > 0, "write to the caller");
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

  ScreenState State() const {
    ScreenState state;
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Columns; ++c) {
        const std::uint16_t cell = *Cell(c, r);
        state.cells.push_back(static_cast<std::uint8_t>(cell & 0xFF));
        state.cells.push_back(static_cast<std::uint8_t>(cell >> 8));
      }
    state.column = column_ + 1;
    state.row = row_ + 1;
    state.attr = attr_;
    return state;
  }

 private:
  enum class Mode { Text, Escape, Parameters };

  std::uint16_t Blank() const { return static_cast<std::uint16_t>(' ' | (attr_ << 8)); }
  std::uint16_t* Cell(int column, int row) {
    return &cells_[static_cast<std::size_t>((top_ + row) % Rows * Columns + column)];
  }
  const std::uint16_t* Cell(int column, int row) const {
    return &cells_[static_cast<std::size_t>((top_ + row) % Rows * Columns + column)];
  }

  void Send(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, SocketWrite - out_.size());
      out_.insert(out_.end(), bytes, bytes + n);
      bytes += n;
      size -= n;
      if (out_.size() == SocketWrite) Flush();
    }
  }

  // A line feed at the bottom starts the screen one row further round the ring.
  void LineFeed() {
    if (row_ < Rows - 1) {
      ++row_;
      return;
    }
    top_ = (top_ + 1) % Rows;
    std::uint16_t* bottom = Cell(0, Rows - 1);
    std::fill(bottom, bottom + Columns, Blank());
  }

  // How many printable bytes (32 to 126 and the high half) lead [from, to), found and stored
  // into the row at the cursor; the caller keeps to the room left in the row.
  std::size_t StoreRun(const std::uint8_t* from, const std::uint8_t* to) {
    std::uint16_t* cell = Cell(column_, row_);
    const std::uint8_t* at = from;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    const __m128i attr = _mm_set1_epi8(static_cast<char>(attr_));
    while (to - at >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i control =
          _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, below), below), _mm_cmpeq_epi8(v, del));
      const int marks = _mm_movemask_epi8(control);
      if (marks != 0) break;  // the bytes before the control byte go in one at a time
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(v, attr));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 8), _mm_unpackhi_epi8(v, attr));
      at += 16;
      cell += 16;
    }
#endif
    while (at < to && *at >= 32 && *at != 127) {
      *cell++ = static_cast<std::uint16_t>(*at | (attr_ << 8));
      ++at;
    }
    return static_cast<std::size_t>(at - from);
  }

  void Rendition(int number) {
    if (number == 0) attr_ = 0x07;
    if (number == 1) attr_ |= 0x08;
    if (number == 5) attr_ |= 0x80;
    if (number >= 30 && number <= 37)
      attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) |
                                        SwapColourOrder(static_cast<std::uint8_t>(number - 30)));
    if (number >= 40 && number <= 47)
      attr_ = static_cast<std::uint8_t>(
          (attr_ & 0x8F) | (SwapColourOrder(static_cast<std::uint8_t>(number - 40)) << 4));
  }

  void Glyph(std::uint8_t c) {
    *Cell(column_, row_) = static_cast<std::uint16_t>(c | (attr_ << 8));
    if (++column_ == Columns) {
      column_ = 0;
      LineFeed();
    }
  }

  void Show(const std::uint8_t* at, const std::uint8_t* end) {
    while (at < end) {
      if (state_ == Mode::Text) {
        const std::size_t room = static_cast<std::size_t>(Columns - column_);
        const std::size_t run =
            StoreRun(at, at + std::min(room, static_cast<std::size_t>(end - at)));
        if (run > 0) {
          at += run;
          column_ += static_cast<int>(run);
          if (column_ == Columns) {
            column_ = 0;
            LineFeed();
          }
          continue;
        }
      }
      Control(*at++);
    }
  }

  void Control(std::uint8_t c) {
    switch (state_) {
      case Mode::Text:
        if (c == 27)
          state_ = Mode::Escape;
        else if (c == 13)
          column_ = 0;
        else if (c == 10)
          LineFeed();
        else
          Glyph(c);
        break;
      case Mode::Escape:  // only ESC [ comes in these streams
        state_ = Mode::Parameters;
        numbers_ = 0;
        number_ = 0;
        break;
      case Mode::Parameters:
        if (c >= '0' && c <= '9') {
          number_ = number_ * 10 + (c - '0');
        } else if (c == ';') {
          if (numbers_ < numbers.size()) numbers[numbers_++] = number_;
          number_ = 0;
        } else {
          if (numbers_ < numbers.size()) numbers[numbers_++] = number_;
          if (c == 'm')
            for (std::size_t i = 0; i < numbers_; ++i) Rendition(numbers[i]);
          state_ = Mode::Text;
        }
        break;
    }
  }

  int fd_;
  std::array<std::uint16_t, Columns * Rows> cells_{};
  int top_ = 0;  // the ring's row that is the screen's first
  int column_ = 0, row_ = 0;
  std::uint8_t attr_ = 0x07;
  Mode state_ = Mode::Text;
  std::array<int, 16> numbers{};
  std::size_t numbers_ = 0;
  int number_ = 0;
  std::vector<std::uint8_t> out_;
};

double MegabytesPerSecond(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / seconds / 1e6;
}

double RunDoorWrite(const OutputStream& stream, ScreenState& screen) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  SocketReader reader(ends[1]);
  LineMachine door("fd:" + std::to_string(ends[0]));  // the line closes the door's end
  door.screen.SetWindow({1, 1, 80, 23});  // as the door starts: its status on rows 24 and 25
  DrawStatusLine(true);
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : stream.pieces) DoorWrite(piece);
  door.Drain();
  reader.WaitFor(stream.bytes);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  const auto cells = door.screen.Cells().first(LeanPath::Rows * LeanPath::Columns * 2);
  screen.cells.assign(cells.begin(), cells.end());
  screen.column = door.screen.AbsoluteColumn();
  screen.row = door.screen.AbsoluteRow();
  screen.attr = CurrentAttr;
  return MegabytesPerSecond(stream.bytes, seconds);
}

double RunLean(const OutputStream& stream, ScreenState& screen) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  SocketReader reader(ends[1]);
  LeanPath lean(ends[0]);
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : stream.pieces) {
    const std::string_view text = piece.View();
    lean.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  lean.Flush();
  reader.WaitFor(stream.bytes);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  ::close(ends[0]);
  screen = lean.State();
  return MegabytesPerSecond(stream.bytes, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  signal(SIGPIPE, SIG_IGN);
  try {
    const std::vector<OutputStream> streams = OutputStreams();
    for (const OutputStream& stream : streams) {
      if (argc > 2 && std::string_view(argv[2]) != stream.name) continue;
      RunFigures door, lean;
      for (int run = 0; run < runs; ++run) {
        ScreenState doorScreen, leanScreen;
        door.values.push_back(RunDoorWrite(stream, doorScreen));
        lean.values.push_back(RunLean(stream, leanScreen));
        if (!(doorScreen == leanScreen)) {
          std::size_t at = 0;
          while (at < doorScreen.cells.size() && doorScreen.cells[at] == leanScreen.cells[at]) ++at;
          std::fprintf(
              stderr, "%s: first cell byte apart %zu; cursor %d,%d and %d,%d; attr %02x and %02x\n",
              stream.name, at, doorScreen.column, doorScreen.row, leanScreen.column, leanScreen.row,
              doorScreen.attr, leanScreen.attr);
          for (const ScreenState* st : {&doorScreen, &leanScreen})
            for (int r = 0; r < LeanPath::Rows; ++r) {
              std::string line;
              for (int c = 0; c < 80; ++c) line += static_cast<char>(st->cells[(r * 80 + c) * 2]);
              std::fprintf(stderr, "%02d|%s|%02x\n", r + 1, line.c_str(), st->cells[r * 160 + 1]);
            }
          Check(false, "the lean path's screen differs from the door's");
        }
      }
      door.Print(stream.name, "DoorWrite", "MB/s");
      lean.Print(stream.name, "lean path", "MB/s");
      std::printf("%-12s DoorWrite / lean path (medians) %.3f  (%.1f MB)\n", stream.name,
                  door.Median() / lean.Median(), static_cast<double>(stream.bytes) / 1e6);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lean_output: %s\n", e.what());
    return 1;
  }
  return 0;
}
