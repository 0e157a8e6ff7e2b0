// The key decoder: what terminals send for keys, as the PC keyboard gives them.
#include "platform/linux/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// One row of the table: bytes go to a fresh decoder one at a time, and keys is compared with what
// comes out. timeout does double duty: the row must still be holding bytes at its end, and only
// then is the gap declared over. Rows without it must finish with nothing held. bytes is a view,
// so it has to point at literals that outlive the table.
struct KeyCase {
  std::string_view name, bytes;
  std::string keys;      // what ReadKey gives, in order
  bool timeout = false;  // the terminal then says nothing for a while
};

// An extended key takes two reads, a 0 and then the scan code: Ext(72), Up, is the bytes 0 and 72.
// The braced list keeps the 0 as a character, where a plain "\0..." literal would convert to an
// empty string.
std::string Ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Some literals are split because a hex escape takes every hex digit after it: "\x1b" "1" is ESC
// and 1, while "\x1b1" would be a single escape too big for a char. A row whose bytes include a 0
// gives its length, or the view would stop there.
const KeyCase Cases[] = {
    {"plain keys pass", "aZ1 ~", "aZ1 ~"},
    {"control keys other than the special ones pass", "\x01\x09\x1a", "\x01\x09\x1a"},
    {"a lone 0 is no PC key", std::string_view("x\0y", 3), "xy"},
    {"Enter is CR", "\r", "\r"},
    {"a lone LF is Enter too", "\n\n", "\r\r"},
    {"LF right after CR is the same Enter", "\r\n\r", "\r\r"},
    {"Backspace as DEL or BS", "\x7f\x08", "\b\b"},
    {"a lone Escape after the gap", "\x1b", "\x1b", true},
    {"two Escapes", "\x1b\x1b", "\x1b\x1b", true},
    {"Escape then a digit",
     "\x1b"
     "1",
     "\x1b"
     "1"},
    {"Escape then Enter", "\x1b\r", "\x1b\r"},
    {"F1 to F4, xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
    {"F5 to F10, xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     Ext(63) + Ext(64) + Ext(65) + Ext(66) + Ext(67) + Ext(68)},
    {"F1 to F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     Ext(59) + Ext(60) + Ext(61) + Ext(62) + Ext(63)},
    {"F1 to F4, rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
    {"Home in four forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", Ext(71) + Ext(71) + Ext(71) + Ext(71)},
    {"End in four forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", Ext(79) + Ext(79) + Ext(79) + Ext(79)},
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", Ext(72) + Ext(80) + Ext(77) + Ext(75)},
    {"arrows in application mode", "\x1bOA\x1bOD", Ext(72) + Ext(75)},
    {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Ext(82) + Ext(83) + Ext(73) + Ext(81)},
    {"keys with modifiers read as the plain key", "\x1b[1;5A\x1b[1;2P\x1b[5;5~\x1b[20;2~",
     Ext(72) + Ext(59) + Ext(73) + Ext(67)},
    {"rxvt's Ctrl and Shift forms", "\x1b[5^\x1b[3$\x1b[20@", Ext(73) + Ext(83) + Ext(67)},
    {"Alt with a letter",
     "\x1b"
     "d\x1bq\x1bm\x1bQ",
     Ext(32) + Ext(16) + Ext(50) + Ext(16)},
    {"ESC O with nothing after it is Alt+O", "\x1bO", Ext(24), true},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", "\r09+"},
    {"unknown sequences are swallowed whole", "\x1b[99~\x1b[?1;2c\x1b[24;80R\x1bOX\x1b[Zx", "x"},
    {"a sequence without its end goes at the gap", "\x1b[", "", true},
    {"an overlong sequence is swallowed", "\x1b[11111111111111111111111111;1~k", "k"},
    {"intermediates belong to no key", "\x1b[1 q-", "-"},
    {"a control byte breaks a sequence off", "\x1b[1\r", "\r"},
    {"a key right after a sequence", "\x1b[Aq", Ext(72) + "q"},
    {"UTF-8 becomes the code page 437 glyph", "\xc3\xa9\xe2\x96\xa0\xc3\x87\xc3\x9f",
     "\x82\xfe\x80\xe1"},
    {"UTF-8 look-alikes", "\xce\xb2\xce\xbc", "\xe1\xe6"},
    {"UTF-8 with no PC glyph is dropped",
     "a\xe2\x82\xac"
     "b\xf0\x9f\x98\x80"
     "c",
     "abc"},
    {"glyphs of the control range are not control keys", "\xe2\x99\xaa\xe2\x86\x90\xe2\x98\xba",
     ""},
    {"broken UTF-8 is dropped, the next byte kept",
     "\xc3"
     "A\xa9\xc0\x80\xff"
     "B",
     "AB"},
    {"a torn UTF-8 sequence goes at the gap", "\xe2\x96", "", true},
};

TEST(KeyDecoder, Table) {
  for (const KeyCase& c : Cases) {
    // A new decoder for each row, so a CR just seen or a half-read sequence cannot change the next
    // row's result.
    KeyDecoder decoder;
    for (char byte : c.bytes) decoder.Feed(static_cast<std::uint8_t>(byte));
    if (c.timeout) {
      // Asked before Timeout, since a decoder that settled the bytes too early could still give
      // the right keys afterwards.
      EXPECT_TRUE(decoder.Pending()) << c.name;
      decoder.Timeout();
    }
    EXPECT_FALSE(decoder.Pending()) << c.name;
    std::string keys;
    while (decoder.HasKey()) keys.push_back(static_cast<char>(decoder.TakeKey()));
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// After ESC [ 2 the key is still open: ~ would make it Ins (82), while 0 and ~ make it F9 (67). No
// key may come out at any byte of that prefix.
TEST(KeyDecoder, NothingIsDecidedWhileASequenceMayGoOn) {
  KeyDecoder decoder;
  for (char byte : std::string_view("\x1b[2")) {
    decoder.Feed(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(decoder.HasKey());
    EXPECT_TRUE(decoder.Pending());
  }
  decoder.Feed('0');
  decoder.Feed('~');
  EXPECT_FALSE(decoder.Pending());
  // Stops the test here when no key came, so TakeKey is not called on an empty decoder.
  ASSERT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.TakeKey(), 0);
  EXPECT_EQ(decoder.TakeKey(), 67);
  decoder.Timeout();  // with nothing held the gap decides nothing
  EXPECT_FALSE(decoder.HasKey());
}

}  // namespace
