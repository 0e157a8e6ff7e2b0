// Output in runs against output byte by byte: the same streams, with the caller's flow
// control, CTS, a full line and a hangup at the same virtual moments, must give the caller
// the same bytes in the same hand-overs, the same local screen and the same time spent.
// The byte-by-byte path is LocalWriteChar and SerialSendChar, kept for this comparison.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/current_attr.h"
#include "base/session.h"
#include "base/stop.h"
#include "platform/linux/line/endpoints.h"
#include "terminal/ansi_interpreter.h"
#include "terminal/console.h"
#include "terminal/input_watch.h"
#include "terminal/serial.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_machine.h"
#include "text/coded_text.h"

namespace {

// Door, Local and Remote are DoorWrite, LocalWrite and RemoteWrite; Characters is
// DoorWriteChars, Colour DoorSetColor of the attribute in the piece's one byte, Line
// DoorWriteLn, Coded WriteCoded of a text with foreground codes.
enum class Target { Door, Local, Remote, Characters, Colour, Line, Coded };

unsigned Roll(std::mt19937& random, unsigned below) {
  return static_cast<unsigned>(random() % below);
}

// Something the caller's side does before a piece is written, and how long it lasts.
enum class Event { None, Xoff, XoffThenKey, CtsLow, LineFull, HangUp };

struct Piece {
  std::string bytes;  // at most 255
  Target target = Target::Door;
  Event event = Event::None;
  std::chrono::milliseconds lasting{0};
  bool pauseFirst = false;  // the door waits a moment before it writes, the event under way
  // In runs, this piece and those after it up to the next that starts one share an
  // OutputBatch; only a batch's first piece has an event.
  bool startsBatch = true;
};

struct Stream {
  std::string name;
  std::vector<Piece> pieces;
  Window window{1, 1, 80, 23};
  std::size_t handOver = SerialBatchSize;  // what the line takes in one hand-over
};

// What both paths must agree on.
struct Outcome {
  std::string sent;
  std::vector<std::size_t> handOvers;  // the size of every Send the endpoint saw
  std::size_t dropped = 0;
  std::vector<std::uint8_t> cells;
  CursorPosition cursor;
  std::uint8_t attr = 0;
  std::string sequence;
  std::string received;
  bool paused = false;
  std::chrono::milliseconds now{0};
  std::uint64_t idleWaits = 0;
  std::chrono::milliseconds lastActivity{0};
  std::string ending;  // how the door ended inside a send wait, if it did
  std::size_t piecesWritten = 0;
};

// Stands between the card and the fake caller and notes every hand-over.
struct Recorder final : SerialEndpoint {
  explicit Recorder(SerialEndpoint& wrapped) : inner(wrapped) {}
  std::string Open() override { return inner.Open(); }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    handOvers.push_back(bytes.size());
    return inner.Send(bytes);
  }
  std::size_t Receive(std::span<std::uint8_t> into) override { return inner.Receive(into); }
  bool Carrier() override { return inner.Carrier(); }
  bool ClearToSend() override { return inner.ClearToSend(); }
  void SetLine(const LineSettings& line) override { inner.SetLine(line); }
  void SetModemControl(bool dtr, bool rts) override { inner.SetModemControl(dtr, rts); }
  SerialEndpoint& inner;
  std::vector<std::size_t> handOvers;
};

// Changes to the caller's line at virtual times; the wait stops at each. It joins the wait
// ahead of the line, so the card sees a change when it polls after the same wake.
struct Schedule final : VirtualParticipant {
  Schedule(FakeMachine& fake, FakeLine& line) : clock(fake.clock) {
    fake.clock.wait.Leave(line);
    fake.clock.wait.Join(*this);
    fake.clock.wait.Join(line);
  }
  std::optional<Deadline> NextArrival() override {
    if (changes.empty()) return std::nullopt;
    auto next = changes.front().at;
    for (const Change& c : changes) next = std::min(next, c.at);
    return next;
  }
  void AfterWake() override { RunDue(); }
  ~Schedule() override { clock.wait.Leave(*this); }
  void At(std::chrono::milliseconds at, std::function<void()> action) {
    changes.push_back({at, std::move(action)});
  }
  void RunDue() {
    for (std::size_t i = 0; i < changes.size();) {
      if (changes[i].at > clock.now) {
        ++i;
        continue;
      }
      auto action = std::move(changes[i].action);
      changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(i));
      action();
    }
  }
  struct Change {
    std::chrono::milliseconds at;
    std::function<void()> action;
  };
  VirtualClock& clock;
  std::vector<Change> changes;
};

void LocalBytes(std::string_view bytes) {
  for (const char c : bytes) LocalWriteChar(static_cast<std::uint8_t>(c));
}

void RemoteBytes(std::string_view bytes) {
  if (SessionInfo.Remote())
    for (const char c : bytes) SerialSendChar(static_cast<std::uint8_t>(c));
}

// A write drawn whole and then sent, as DoorWrite and DoorSetColor do.
void WholeByByte(std::string_view bytes) {
  LocalBytes(bytes);
  RemoteBytes(bytes);
}

// Each character drawn and then sent before the next.
void EachByByte(std::string_view bytes) {
  for (const char c : bytes) WholeByByte(std::string_view(&c, 1));
}

void ColourByByte(std::uint8_t attr) { WholeByByte(AnsiColorCode(attr).View()); }

void ByteByByte(const Piece& piece) {
  switch (piece.target) {
    case Target::Door:
      WholeByByte(piece.bytes);
      break;
    case Target::Local:
      LocalBytes(piece.bytes);
      break;
    case Target::Remote:
      RemoteBytes(piece.bytes);
      break;
    case Target::Characters:
      EachByByte(piece.bytes);
      break;
    case Target::Colour:
      ColourByByte(static_cast<std::uint8_t>(piece.bytes[0]));
      break;
    case Target::Line: {
      WholeByByte(piece.bytes);
      const std::uint8_t remembered = CurrentAttr;
      ColourByByte(0x07);
      WholeByByte("\r\n");
      ColourByByte(remembered);
      break;
    }
    case Target::Coded: {
      // Foreground codes and "`B" background codes, each colour with the other one the codes
      // chose last (CodedText, as the door keeps it); text a character at a time.
      CodedTextState& codes = CodedText;
      for (std::size_t at = 0; at < piece.bytes.size(); ++at) {
        if (piece.bytes[at] == '`' && at + 1 < piece.bytes.size()) {
          const char code = piece.bytes[++at];
          if (code == 'B')
            codes.CodeBackground = static_cast<std::int16_t>(piece.bytes[++at] - '0');
          else
            codes.CodeForeground = static_cast<std::int16_t>(code == '0' ? 10 : code - '0');
          ColourByByte(static_cast<std::uint8_t>(codes.CodeForeground + codes.CodeBackground * 16));
        } else {
          EachByByte(piece.bytes.substr(at, 1));
        }
      }
      break;
    }
  }
}

// A coded text kept in one place for every write of the same bytes, as the prompt module keeps
// its texts: a text written again is then found where it was.
std::string_view Interned(const std::string& text) {
  static std::set<std::string> texts;
  return *texts.insert(text).first;
}

void InRuns(const Piece& piece) {
  switch (piece.target) {
    case Target::Door:
      DoorWrite(piece.bytes);
      break;
    case Target::Local:
      LocalWrite(piece.bytes);
      break;
    case Target::Remote:
      RemoteWrite(piece.bytes);
      break;
    case Target::Characters:
      DoorWriteChars(piece.bytes);
      break;
    case Target::Colour: {
      const auto attr = static_cast<std::uint8_t>(piece.bytes[0]);
      DoorSetColor(attr & 15, attr >> 4);
      break;
    }
    case Target::Line:
      DoorWriteLn(piece.bytes);
      break;
    case Target::Coded:
      WriteCodedText(Interned(piece.bytes));
      break;
  }
}

void Begin(Piece const& piece, FakeLine& line, Schedule& schedule) {
  FakeEndpoint& caller = line.caller;
  const auto until = schedule.clock.now + piece.lasting;
  switch (piece.event) {
    case Event::None:
      break;
    case Event::Xoff:  // held until XON
      caller.Type("\x13");
      caller.TypeAt(until, "\x11");
      break;
    case Event::XoffThenKey:  // any other byte also lets output go on
      caller.Type("\x13");
      caller.TypeAt(until, "k");
      break;
    case Event::CtsLow:
      caller.cts = false;
      schedule.At(until, [&caller] { caller.cts = true; });
      break;
    case Event::LineFull:
      caller.room = 0;
      schedule.At(until, [&caller] { caller.room = SIZE_MAX; });
      break;
    case Event::HangUp:
      caller.HangUpAt(until);
      break;
  }
  if (piece.pauseFirst) schedule.clock.IdleUntil(schedule.clock.now + 50ms);
}

// Byte by byte for reference; in runs with each batch of pieces in one OutputBatch, or
// each piece on its own as the door writes outside a batch.
enum class Way { ByteByByte, Batched, Unbatched };

Outcome Play(const Stream& stream, Way way) {
  FakeMachine fake;
  FakeLine line(fake);
  Recorder recorder(line.caller);
  line.uart.Connect(&recorder);
  Schedule schedule(fake, line);
  line.caller.handOver = stream.handOver;
  fake.screen.SetWindow(stream.window);
  SessionInfo.BaudRate = 38400;
  SessionInfo.MinutesLeft = 30000;
  SessionInfo.AnsiEnabled = 1;
  SerialOpen(1);
  SerialConfigure(38400, 8, 0, 1);
  Outcome out;
  try {
    for (std::size_t first = 0; first < stream.pieces.size();) {
      std::size_t end = first + 1;
      while (end < stream.pieces.size() && !stream.pieces[end].startsBatch) ++end;
      Begin(stream.pieces[first], line, schedule);
      if (way == Way::Batched) {
        OutputBatch batch;
        for (std::size_t i = first; i < end; ++i) InRuns(stream.pieces[i]);
      } else if (way == Way::Unbatched) {
        for (std::size_t i = first; i < end; ++i) InRuns(stream.pieces[i]);
      } else {
        for (std::size_t i = first; i < end; ++i) ByteByByte(stream.pieces[i]);
      }
      out.piecesWritten += end - first;
      first = end;
    }
    fake.clock.IdleUntil(fake.clock.now + 1s);  // the last batch goes out
  } catch (const DoorStopped& stop) {           // a hold past the inactivity time, or carrier lost
    out.ending = std::to_string(stop.exitCode) + " " + DoorEnd.Reason;
  }
  out.sent = line.caller.sent;
  out.handOvers = recorder.handOvers;
  out.dropped = line.caller.dropped;
  const auto cells = fake.screen.Cells();
  out.cells.assign(cells.begin(), cells.end());
  out.cursor = fake.screen.Cursor();
  out.attr = CurrentAttr;
  out.sequence = Interpreter.AnsiSequence;
  while (SerialCharReady()) out.received.push_back(static_cast<char>(SerialReadChar()));
  out.paused = SerialDriver.outputPaused;
  out.now = fake.clock.now;
  out.idleWaits = fake.clock.idleWaits;
  out.lastActivity = InputWatch.LastCallerActivity;
  SerialClose();
  return out;
}

// Where two long byte strings part, rather than both of them whole.
template <typename Bytes>
std::string Parting(const Bytes& got, const Bytes& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at);
}

void ExpectSameOutcome(const Outcome& runs, const Outcome& reference) {
  EXPECT_TRUE(runs.sent == reference.sent) << "sent: " << Parting(runs.sent, reference.sent);
  EXPECT_EQ(runs.handOvers, reference.handOvers);
  EXPECT_EQ(runs.dropped, reference.dropped);
  EXPECT_TRUE(runs.cells == reference.cells) << "cells: " << Parting(runs.cells, reference.cells);
  EXPECT_EQ(runs.cursor, reference.cursor);
  EXPECT_EQ(runs.attr, reference.attr);
  EXPECT_EQ(runs.sequence, reference.sequence);
  EXPECT_TRUE(runs.received == reference.received)
      << "received: " << Parting(runs.received, reference.received);
  EXPECT_EQ(runs.paused, reference.paused);
  EXPECT_EQ(runs.now, reference.now);
  EXPECT_EQ(runs.idleWaits, reference.idleWaits);
  EXPECT_EQ(runs.lastActivity, reference.lastActivity);
  EXPECT_EQ(runs.ending, reference.ending);
  EXPECT_EQ(runs.piecesWritten, reference.piecesWritten);
}

Outcome ExpectSame(const Stream& stream) {
  SCOPED_TRACE(stream.name);
  const Outcome reference = Play(stream, Way::ByteByByte);
  for (const Way way : {Way::Batched, Way::Unbatched}) {
    SCOPED_TRACE(way == Way::Batched ? "batched" : "unbatched");
    const Outcome runs = Play(stream, way);
    ExpectSameOutcome(runs, reference);
  }
  return reference;
}

std::size_t RemoteBytes(const Stream& stream) {
  std::size_t total = 0;
  for (const Piece& piece : stream.pieces)
    if (piece.target == Target::Door || piece.target == Target::Remote ||
        piece.target == Target::Characters)
      total += piece.bytes.size();
  return total;
}

// The bytes cut into door-sized pieces of random lengths, every one written to both sides.
std::vector<Piece> Cut(std::string_view bytes, std::mt19937& random) {
  std::vector<Piece> pieces;
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1 + Roll(random, 255));
    pieces.push_back({std::string(bytes.substr(0, n))});
    bytes.remove_prefix(n);
  }
  return pieces;
}

// Text with sequences, control bytes and high bytes, the interpreter's edge cases among them.
std::string AnsiNoise(std::mt19937& random, std::size_t length) {
  static const std::string_view Fragments[] = {"\x1b[2J",
                                               "\x1b[0;1;33;44m",
                                               "\x1b[m",
                                               "\x1b[10;5H",
                                               "\x1b[10H",
                                               "\x1b[10;H",
                                               "\x1b[0H",
                                               "\x1b[24;1H",
                                               "\x1b[A",
                                               "\x1b[3B",
                                               "\x1b[C",
                                               "\x1b[79D",
                                               "\x1b[K",
                                               "\x1b[s",
                                               "\x1b[u",
                                               "\x1b[;5H",
                                               "\x1b"
                                               "7",
                                               "\x1b\x1b[K",
                                               "\x1b[5;7;40;999m",
                                               "\x1b[1;2;3;4;5;6;7;8;9x",
                                               "\t",
                                               "\b",
                                               "\x7f",
                                               "\x0c",
                                               "\x07",
                                               "\r\n",
                                               "\n",
                                               "\r",
                                               std::string_view("\0", 1),
                                               "\xff\xfe",
                                               "\x11\x13",
                                               "\x1b[",
                                               "\x1b"};
  std::string bytes;
  while (bytes.size() < length) {
    const unsigned pick = Roll(random, 4);
    if (pick == 0) {
      bytes += Fragments[Roll(random, static_cast<unsigned>(std::size(Fragments)))];
    } else if (pick == 1) {
      for (unsigned n = Roll(random, 90); n > 0; --n)
        bytes.push_back(static_cast<char>(32 + Roll(random, 95)));
    } else if (pick == 2) {
      bytes.push_back(static_cast<char>(Roll(random, 256)));
    } else {
      bytes += "\x1b[" + std::to_string(Roll(random, 60)) + ";" + std::to_string(Roll(random, 90));
      bytes.push_back("HmJfABCDKsu;"[Roll(random, 12)]);
    }
  }
  return bytes;
}

// Every so often a piece goes to one side only, or the caller's line does something.
void Disturb(std::vector<Piece>& pieces, std::mt19937& random, bool hangUp) {
  for (Piece& piece : pieces) {
    const unsigned roll = Roll(random, 40);
    if (roll == 0) piece.target = Target::Local;
    if (roll == 1) piece.target = Target::Remote;
    const unsigned what = Roll(random, 25);
    if (what >= 5) continue;
    piece.event = static_cast<Event>(what + 1);  // Xoff, XoffThenKey, CtsLow, LineFull
    piece.pauseFirst = Roll(random, 2) == 0;
    // Up to three minutes: past the 2160-tick budget now and then.
    piece.lasting = std::chrono::milliseconds(Roll(random, 180'000));
    if (piece.event == Event::HangUp) piece.event = Event::LineFull;
  }
  if (hangUp && !pieces.empty()) {
    Piece& late = pieces[pieces.size() * 3 / 4];
    late.event = Event::HangUp;
    late.lasting = std::chrono::milliseconds(Roll(random, 20'000));
  }
}

// The seed inputs of the interpreter's fuzz target.
std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  const auto folder = std::filesystem::path(SKARNVIK_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_ansi";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

TEST(BulkOutput, AnsiStreamsGiveTheSameBytesAndScreens) {
  std::mt19937 random(12);
  std::vector<Stream> streams;
  const std::vector<std::string> seeds = FuzzSeeds();
  EXPECT_FALSE(seeds.empty());
  for (const std::string& seed : seeds) streams.push_back({"fuzz seed", Cut(seed, random)});
  for (int n = 0; n < 6; ++n) {
    Stream s{"ANSI noise " + std::to_string(n), Cut(AnsiNoise(random, 6000), random)};
    if (n % 2 == 1) s.window = {10, 3, 70, 20};  // a narrow window scrolls row by row
    streams.push_back(s);
  }
  // Parameters up to and past the length the interpreter keeps.
  std::string longOnes;
  for (std::size_t n = 248; n <= 258; ++n) {
    longOnes +=
        "\x1b[" + std::string(n, n % 2 == 0 ? '1' : ';') + "5mX\x1b[" + std::string(n, '3') + "H";
    longOnes += "\x1b[0" + std::string(n, ';') + "1;5mX";  // the cut decides the blink
  }
  Stream whole{"long parameters, 255 bytes a piece", {}};
  for (std::size_t at = 0; at < longOnes.size(); at += 255)
    whole.pieces.push_back({longOnes.substr(at, 255)});
  streams.push_back(whole);
  streams.push_back({"long parameters in pieces", Cut(longOnes, random)});
  for (const Stream& s : streams) ExpectSame(s);

  // The interpreter takes runs longer than the door's pieces too: a sequence cut at the
  // limit is cut the same way.
  std::vector<std::uint8_t> screens[2];
  for (const bool inRuns : {false, true}) {
    FakeMachine fake;
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(longOnes.data()), longOnes.size());
    if (inRuns)
      LocalWriteBytes(bytes);
    else
      for (const std::uint8_t c : bytes) LocalWriteChar(c);
    const auto cells = fake.screen.Cells();
    screens[inRuns].assign(cells.begin(), cells.end());
    screens[inRuns].push_back(CurrentAttr);
  }
  EXPECT_TRUE(screens[1] == screens[0]) << Parting(screens[1], screens[0]);
}

TEST(BulkOutput, RandomBytesWithFlowControlEventsGiveTheSameBytesAndTime) {
  std::mt19937 random(1212);
  std::size_t lost = 0;
  std::chrono::milliseconds waited{0};
  for (int n = 0; n < 8; ++n) {
    // Every fourth on a line that takes larger hand-overs, as a socket does.
    const bool large = n % 4 == 3;
    std::string bytes(large ? 60000 : 20000, '\0');
    for (char& c : bytes) c = static_cast<char>(Roll(random, 256));
    Stream s{"random bytes " + std::to_string(n), Cut(bytes, random)};
    if (large) s.handOver = 16384;
    Disturb(s.pieces, random, n % 2 == 0);
    const Outcome out = ExpectSame(s);
    lost += RemoteBytes(s) - out.sent.size() - out.dropped;
    waited += out.now;
  }
  // ANSI text with the same disturbances, long enough that batches fill up mid-piece.
  for (int n = 0; n < 4; ++n) {
    Stream s{"ANSI with events " + std::to_string(n), Cut(AnsiNoise(random, 30000), random)};
    Disturb(s.pieces, random, n == 3);
    const Outcome out = ExpectSame(s);
    lost += RemoteBytes(s) - out.sent.size() - out.dropped;
    waited += out.now;
  }
  EXPECT_GT(lost, 0u) << "somewhere the budget ran out and bytes were dropped";
  EXPECT_GT(waited, 1h) << "the events held the output up";
}

TEST(BulkOutput, AListingGivesTheSameBytesAndScreens) {
  // What a long listing writes: a block of labels and answers per entry and the question.
  std::mt19937 random(3);
  std::vector<Piece> pieces;
  for (int number = 1; number <= 400; ++number) {
    const std::string n = std::to_string(number);
    for (const std::string& line :
         {"\x1b[0;1;36;40mEntry number  : \x1b[0;1;37;40m" + n,
          "\x1b[0;36;40mOwner         : \x1b[0;1;33;40mCaller " + n,
          "\x1b[0;36;40mBBS name      : \x1b[0;37;40mThe Lighthouse BBS " + n,
          "\x1b[0;36;40mPhone         : \x1b[0;37;40m555-123-" +
              std::string(4 - n.size() % 5, '0') + n,
          "\x1b[0;36;40mAnswer        : \x1b[0;37;40m" + std::string(1 + Roll(random, 200), 'x')}) {
      pieces.push_back({line});
      pieces.push_back({"\x1b[0;37;40m"});
      pieces.push_back({"\r\n"});
    }
    pieces.push_back({"\x1b[0;1;32;40mMore (Y/n)? "});
    pieces.push_back({"Y\r\n"});
  }
  ExpectSame({"listing", pieces});
  Disturb(pieces, random, false);
  ExpectSame({"listing with events", pieces});
}

// The byte FFh goes doubled on a telnet line; both paths hand the same bytes to the filter.
TEST(BulkOutput, FfOnATelnetLineGoesTheSameWay) {
  std::mt19937 random(255);
  std::string bytes;
  for (int n = 0; n < 3000; ++n)
    bytes.push_back(Roll(random, 3) == 0 ? '\xff' : static_cast<char>('a' + n % 26));
  const Stream stream{"telnet", Cut(bytes, random)};
  std::string received[2];
  for (const bool inRuns : {false, true}) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    {
      FakeMachine fake;
      FakeLine line(fake);
      auto endpoint =
          MakeEndpoint(ParseSerialSetting(1, "fd:" + std::to_string(ends[0]) + ",telnet"), nullptr);
      line.uart.Connect(endpoint.get());
      SessionInfo.BaudRate = 38400;
      SerialOpen(1);
      for (const Piece& piece : stream.pieces) inRuns ? InRuns(piece) : ByteByByte(piece);
      fake.clock.IdleUntil(fake.clock.now + 1s);
      SerialClose();
    }  // the endpoint closes its end
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[1], buffer, sizeof buffer)) > 0) received[inRuns].append(buffer, n);
    ::close(ends[1]);
  }
  EXPECT_TRUE(received[1] == received[0]) << Parting(received[1], received[0]);
  EXPECT_GT(received[0].size(), bytes.size()) << "FFh is doubled on the line";
}

}  // namespace

namespace {

// What a coded text, a line end and colours in one batch give, against each write on its
// own: the caller's bytes, the local screen (also where a wait of the line held the output,
// or the door stopped in one) and the time.
TEST(BulkOutput, GatheredWritesGiveTheSameBytesAndScreens) {
  std::mt19937 random(2323);
  const Target kinds[] = {Target::Door,  Target::Characters, Target::Colour, Target::Line,
                          Target::Coded, Target::Local,      Target::Remote};
  for (int n = 0; n < 8; ++n) {
    Stream s{"gathered " + std::to_string(n), {}};
    // Coded texts written again, as a listing writes its labels: in the colours another text
    // left, or in the same ones.
    std::vector<std::string> again;
    for (int i = 0; i < 1500; ++i) {
      Piece piece;
      piece.target = kinds[Roll(random, n % 4 == 0 ? 5 : 7)];
      piece.startsBatch = Roll(random, 6) == 0;
      const unsigned length = 1 + Roll(random, 120);
      if (piece.target == Target::Coded && again.size() == 6) {
        piece.bytes = again[Roll(random, 6)];
        s.pieces.push_back(piece);
        continue;
      }
      for (unsigned k = 0; k < length; ++k) {
        const char c = static_cast<char>(32 + Roll(random, 95));
        const unsigned code = piece.target == Target::Coded ? Roll(random, 16) : 16;
        if (code < 2)
          piece.bytes += "`" + std::to_string(Roll(random, 10));
        else if (code == 2)
          piece.bytes += "`B" + std::to_string(Roll(random, 8));
        else if (code == 3 && Roll(random, 8) == 0)
          piece.bytes += "\x1b[1;3" + std::to_string(Roll(random, 8)) + "m";  // a colour unknown
        else
          piece.bytes.push_back(piece.target == Target::Coded && c == '`' ? '~' : c);
      }
      if (piece.target == Target::Coded && n % 2 == 0) again.push_back(piece.bytes);
      if (piece.target == Target::Door && Roll(random, 10) == 0)
        piece.bytes += "\x1b[1;3" + std::to_string(Roll(random, 8)) + "m";  // a colour unknown
      if (piece.target == Target::Colour)
        piece.bytes = std::string(1, static_cast<char>(Roll(random, 256)));
      s.pieces.push_back(piece);
    }
    s.pieces.front().startsBatch = true;
    if (n % 2 == 1) s.handOver = 16384;
    std::vector<Piece> events = s.pieces;
    Disturb(events, random, n % 4 == 3);
    // Each event goes to the first piece of its batch, where it happens in both paths.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
      if (s.pieces[i].startsBatch) start = i;
      if (events[i].event != Event::None && s.pieces[start].event == Event::None) {
        s.pieces[start].event = events[i].event;
        s.pieces[start].lasting = events[i].lasting;
      }
    }
    ExpectSame(s);
  }
}

}  // namespace
