// What a caller on today's terminal types, through DoorReadKey into the editors and the
// menu: Backspace as DEL, cursor keys as sequences, control keys, Enter as CR LF or CR NUL,
// and a lone Escape. Each stream is checked for what is kept, what the menu does, and the
// exact bytes the caller gets back.
#include "terminal/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "app/prompt_texts.h"
#include "base/session.h"
#include "terminal/console.h"
#include "terminal/line_input.h"
#include "terminal/serial.h"
#include "terminal/terminal_probes.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace std::string_literals;

enum class Reader { Line, Number, Key, Menu };

struct StreamCase {
  std::string_view name;
  Reader reader;
  // What the caller sends: each piece arrives together, a second after the one before.
  std::vector<std::string> pieces;
  std::string kept;  // the line, the number as text, the keys read, or "Q" for the menu's quit
  std::string echo;  // what the caller gets back, a line end written as "|" (the menu: its own)
};

const StreamCase Cases[] = {
    {"DEL is Backspace and erases on the caller's screen",
     Reader::Line,
     {"abcdef\x7f\x7f\x7fXY\r"},
     "abcXY",
     "abcdef\b \b\b \b\b \bXY|"},
    {"BS erases on the caller's screen too",
     Reader::Line,
     {"Crows Dent\b\r"},
     "Crows Den",
     "Crows Dent\b \b|"},
    {"an arrow is one key and is dropped",
     Reader::Line,
     {"96\x1b[D\x1b[D\x1b[A00\r"},
     "9600",
     "9600|"},
    {"an application-mode arrow", Reader::Line, {"a\x1bOBb\r"}, "ab", "ab|"},
    {"an arrow with a modifier", Reader::Line, {"a\x1b[1;5Cb\r"}, "ab", "ab|"},
    {"intermediates and a function key", Reader::Line, {"a\x1b[15~\x1b[1 qb\r"}, "ab", "ab|"},
    {"the Linux console's F1", Reader::Line, {"a\x1b[[Ab\r"}, "ab", "ab|"},
    {"a lone Escape after a pause is a key, and no control byte is kept",
     Reader::Line,
     {"a\x1b", "[A\r"},
     "a[A",
     "a[A|"},
    {"Ctrl-L is neither kept nor echoed",
     Reader::Line,
     {"a\x0c"
      "b\r"},
     "ab",
     "ab|"},
    {"CR NUL is one Enter", Reader::Key, {"\r\0x"s}, "\rx", ""},
    {"CR LF is one Enter", Reader::Key, {"\r\nx"}, "\rx", ""},
    {"a lone LF stays LF", Reader::Key, {"\nx"}, "\nx", ""},
    {"LF a second after CR is not part of it", Reader::Key, {"\r", "\n"}, "\r\n", ""},
    {"a NUL of its own stays a key", Reader::Key, {"\0x"s}, "\0x"s, ""},
    {"Escape just before a key: both", Reader::Key, {"\x1bx"}, "\x1bx", ""},
    {"two Escapes after a pause", Reader::Key, {"\x1b\x1b"}, "\x1b\x1b", ""},
    {"a sequence broken off by a control byte leaves the byte",
     Reader::Key,
     {"\x1b[12\rx"},
     "\rx",
     ""},
    {"a sequence that stops coming is dropped", Reader::Key, {"\x1b[1", "x"}, "x", ""},
    {"CR NUL ends the line; the NUL is not the next answer's",
     Reader::Line,
     {"ab\r\0"s},
     "ab",
     "ab|"},
    {"a pasted line with an arrow in the middle",
     Reader::Line,
     {"Skarn\x1b[C BBS\x1b[D!\r\n"},
     "Skarn BBS!",
     "Skarn BBS!|"},
    {"the number editor drops sequences and takes DEL",
     Reader::Number,
     {"1\x1b[A2\x7f"
      "3\r\n"},
     "13",
     "12\b \b3|"},
    {"Up arrow at the menu is not About", Reader::Menu, {"\x1b[Aq"}, "Q", "Q|"},
    {"Left arrow at the menu is not Delete", Reader::Menu, {"\x1b[D\x1bODq"}, "Q", "Q|"},
};

class CallerKeys : public RegistryTest {
 protected:
  // The bytes of one line end as DoorWriteLn sends it now.
  std::string LineEnd() {
    TakeRaw();
    DoorWriteLn(Str255());
    return TakeRaw();
  }
  std::string Expected(std::string_view echo) {
    const std::string end = LineEnd();
    std::string bytes;
    for (char c : echo) bytes += c == '|' ? end : std::string(1, c);
    return bytes;
  }
  std::string Read(const StreamCase& c) {
    std::chrono::milliseconds at = fake.clock.now;
    for (const std::string& piece : c.pieces) {
      line.caller.TypeAt(at, piece);
      at += 1s;
    }
    switch (c.reader) {
      case Reader::Line:
        return std::string(DoorReadLine(50).View());
      case Reader::Number:
        return std::to_string(DoorReadNumber());
      case Reader::Key: {
        std::string keys;
        for (std::size_t i = 0; i < c.kept.size(); ++i)
          keys.push_back(static_cast<char>(DoorReadKey()));
        return keys;
      }
      case Reader::Menu:
        Menu = {};
        MainMenu();
        return Menu.QuitRequested ? "Q" : "not Q";
    }
    return {};
  }
};

TEST_F(CallerKeys, StreamsThroughTheEditorsAndTheMenu) {
  // The menu's echo follows its prompt, in the colour the prompt leaves.
  DoorSetColor(7, 0);
  TakeRaw();
  ShowPrompt("24");
  const std::string menuPrompt = TakeRaw();
  const std::string menuLineEnd = LineEnd();
  for (const StreamCase& c : Cases) {
    SCOPED_TRACE(c.name);
    DoorSetColor(7, 0);
    TakeRaw();
    std::string expected = Expected(c.echo);
    if (c.reader == Reader::Menu) expected = menuPrompt + c.kept + menuLineEnd;
    EXPECT_EQ(Read(c), c.kept);
    EXPECT_EQ(TakeRaw(), expected);
    EXPECT_FALSE(SerialCharReady()) << "bytes left unread";
    EXPECT_FALSE(line.caller.NextArrival()) << "bytes left unsent";
    fake.clock.Advance(5s);
  }
}

struct SplitEnterCase {
  std::string_view name;
  bool telnet;
  std::string first;  // the end of one read
  std::chrono::milliseconds after;
  std::string second;  // the start of the next
  std::string keys;    // what DoorReadKey gives, one key after another
};

// An Enter whose CR ends one read of the line and whose LF or NUL begins the next is still
// one key, on a raw line as on a telnet line; a key after the CR stays a key, and a CR that
// nothing follows is given after the short gap.
TEST_F(CallerKeys, AnEnterSplitAcrossTwoReads) {
  const SplitEnterCase cases[] = {
      {"raw: LF in the next read", false, "a\r", 20ms, "\nb", "a\rb"},
      {"raw: NUL in the next read", false, "a\r", 20ms, "\0b"s, "a\rb"},
      {"raw: a plain key in the next read", false, "a\r", 20ms, "xb", "a\rxb"},
      {"raw: a CR in the next read is a second Enter", false, "\r", 20ms, "\r\n", "\r\r"},
      {"raw: an LF long after the CR is a key", false, "\r", 1s, "\n", "\r\n"},
      {"telnet: LF in the next read", true, "a\r", 20ms, "\nb", "a\rb"},
      {"telnet: NUL in the next read", true, "a\r", 20ms, "\0b"s, "a\rb"},
      {"telnet: a plain key in the next read", true, "a\r", 20ms, "xb", "a\rxb"},
      {"telnet: an LF long after the CR is a key, as on a raw line", true, "\r", 1s, "\n", "\r\n"},
      {"telnet: an IAC IAC after the CR is the byte FFh", true, "\r", 20ms, "\xff\xff", "\r\xff"},
  };
  for (const SplitEnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.telnet) line.UseTelnetFilter();
    const auto start = fake.clock.now;
    line.caller.TypeAt(start, c.first);
    line.caller.TypeAt(start + c.after, c.second);
    std::string keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      keys.push_back(static_cast<char>(DoorReadKey()));
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(SerialCharReady()) << "bytes left unread";
    EXPECT_FALSE(line.caller.NextArrival()) << "bytes left unsent";
    fake.clock.Advance(5s);
  }
}

TEST_F(CallerKeys, ACrThatNothingFollowsIsGivenAfterTheShortGap) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "raw");
    if (telnet) line.UseTelnetFilter();
    line.caller.Type("\r");
    const auto before = fake.clock.now;
    EXPECT_EQ(DoorReadKey(), '\r');
    EXPECT_GE(fake.clock.now - before, CallerKeyGap);
    EXPECT_LT(fake.clock.now - before, 1s);
    // A key long after is a key of its own.
    line.caller.TypeAt(fake.clock.now + 20s, "x");
    EXPECT_EQ(DoorReadKey(), 'x');
  }
}

TEST_F(CallerKeys, ALoneEscapeWaitsOnlyTheShortGap) {
  line.caller.Type("\x1b");
  const auto before = fake.clock.now;
  EXPECT_EQ(DoorReadKey(), 27);
  EXPECT_GE(fake.clock.now - before, CallerKeyGap);
  EXPECT_LT(fake.clock.now - before, 1s);
}

}  // namespace

namespace {

enum class Line { Utf8, AutoOneColumn, AutoTwoColumns, AutoSilent, AutoWithoutAnsi };

struct Utf8Case {
  std::string_view name;
  Line line;
  std::string typed, kept;
  std::string probe;  // what the caller gets before the answer's echo
  std::string echo;   // the echo, a line end written as "|"
};

constexpr std::string_view Question = "\x1b[6n\xc3\xa4\x1b[6n";

const Utf8Case Utf8Cases[] = {
    {"',utf8' converts both ways without asking", Line::Utf8, "B\xc3\xa4r\r", "B\x84r", "",
     "B\xc3\xa4r|"},
    {"',auto', a terminal that takes the character as one column", Line::AutoOneColumn,
     "B\xc3\xa4r\r", "B\x84r", std::string(Question) + "\b \b", "B\xc3\xa4r|"},
    {"',auto', a terminal that shows two glyphs stays code page 437", Line::AutoTwoColumns,
     "B\x84r\r", "B\x84r", std::string(Question) + "\b \b\b \b", "B\x84r|"},
    {"',auto', a terminal that does not answer stays code page 437", Line::AutoSilent, "B\x84r\r",
     "B\x84r", std::string(Question) + "\b \b\b \b", "B\x84r|"},
    {"',auto' without ANSI asks nothing and stays code page 437", Line::AutoWithoutAnsi, "B\x84r\r",
     "B\x84r", "", "B\x84r|"},
};

TEST_F(CallerKeys, Utf8CallersGetTheSameLettersAsCodePage437Callers) {
  const Utf8Case* c = nullptr;
  for (const Utf8Case& row : Utf8Cases) {
    SCOPED_TRACE(row.name);
    c = &row;
    // A fresh line each time: the answer of ",auto" is given once.
    line.UseUtf8Filter(c->line != Line::Utf8);
    line.caller.sent.clear();
    const auto start = fake.clock.now;
    // The terminal answers a moment after the question; the caller types after a second.
    if (c->line == Line::AutoOneColumn) line.caller.TypeAt(start + 80ms, "\x1b[3;7R\x1b[3;8R");
    if (c->line == Line::AutoTwoColumns) line.caller.TypeAt(start + 80ms, "\x1b[3;7R\x1b[3;9R");
    SessionInfo.AnsiEnabled = c->line != Line::AutoWithoutAnsi;
    DetectUtf8();
    EXPECT_EQ(TakeRaw(), c->probe);
    EXPECT_LT(fake.clock.now - start, c->line == Line::AutoSilent ? Utf8ProbeTime + 1s : 1s);
    EXPECT_GE(fake.clock.now - start, c->line == Line::AutoSilent ? Utf8ProbeTime : 0ms);

    const std::string expected = Expected(c->echo);
    line.caller.TypeAt(fake.clock.now + 1s, c->typed);
    EXPECT_EQ(std::string(DoorReadLine(50).View()), c->kept);
    EXPECT_EQ(TakeRaw(), expected);
    fake.clock.Advance(5s);
  }
}

struct TypeAheadCase {
  std::string_view name;
  std::string arrivals;  // what the caller's side sends during the question, at once
  std::string keys;      // what DoorReadKey gives afterwards
};

// Keys typed while the terminal is asked are not the answer: they come afterwards, in order.
TEST_F(CallerKeys, KeysTypedDuringTheQuestionArriveAfterwards) {
  const TypeAheadCase cases[] = {
      {"before the answer", "ab\x1b[3;7R\x1b[3;8R", "ab"},
      {"between the two reports", "\x1b[3;7Rab\x1b[3;8R", "ab"},
      // The arrow key's sequence is taken whole and dropped, as at any prompt.
      {"an Escape and a key sequence among them", "\x1b[3;7R\x1bx\x1b[Ab\x1b[3;9R", "\x1bxb"},
      // Kept as it came, it reads as a key sequence, dropped as at any prompt.
      {"a report cut short", "\x1b[3;a\x1b[3;7R\x1b[3;8Rb", "b"},
      {"no answer at all", "ab", "ab"},
  };
  for (const TypeAheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    line.UseUtf8Filter(true);
    line.caller.sent.clear();
    line.caller.TypeAt(fake.clock.now + 80ms, c.arrivals);
    SessionInfo.AnsiEnabled = true;
    DetectUtf8();
    TakeRaw();
    std::string keys;
    while (SerialCharReady())
      if (const std::uint8_t key = DoorReadKey(); key != 0) keys += static_cast<char>(key);
    EXPECT_EQ(keys, c.keys);
    fake.clock.Advance(5s);
  }
}

}  // namespace
