// The local ANSI interpreter: makes the local screen follow what the door writes for the
// caller. Its state is Interpreter.AnsiSequence, the escape sequence collected so far.
#include "terminal/ansi_interpreter.h"

#include <array>
#include <string_view>

#include "base/byte_scan.h"
#include "base/colour_order.h"
#include "base/current_attr.h"
#include "platform/machine.h"

namespace {

constexpr std::uint8_t EscapeByte = 27;
constexpr std::size_t SequenceLimit = 255;

enum class AnsiState { Idle, Escape, Bracket, Parameters };

AnsiState StateOf(const std::string& sequence) {
  switch (sequence.size()) {
    case 0:
      return AnsiState::Idle;
    case 1:
      return AnsiState::Escape;
    case 2:
      return AnsiState::Bracket;
    default:
      return AnsiState::Parameters;
  }
}

void Output(std::uint8_t c) { Screen().WriteChar(c, CurrentAttr); }

// Relative moves and absolute ones alike: the screen ignores a target outside the window.
void MoveBy(int columns, int rows) {
  const CursorPosition at = Screen().Cursor();
  Screen().MoveCursor({at.column + columns, at.row + rows});
}

void MoveTo(int column, int row) { Screen().MoveCursor({column, row}); }

void SelectRendition(std::uint16_t number) {
  switch (number) {
    case 0:  // light grey on black, nothing bright or blinking
      CurrentAttr = 0x07;
      return;
    case 1:  // bright foreground
      CurrentAttr = static_cast<std::uint8_t>(CurrentAttr | 0x08);
      return;
    case 5:  // blink
      CurrentAttr = static_cast<std::uint8_t>(CurrentAttr | 0x80);
      return;
    default:
      break;
  }
  if (number >= 30 && number <= 37) {  // foreground colour; the bright bit stays
    CurrentAttr = static_cast<std::uint8_t>(
        (CurrentAttr & 0xF8) | SwapColourOrder(static_cast<std::uint8_t>(number - 30)));
  } else if (number >= 40 && number <= 47) {  // background colour; the rest stays
    CurrentAttr = static_cast<std::uint8_t>(
        (CurrentAttr & 0x8F) | (SwapColourOrder(static_cast<std::uint8_t>(number - 40)) << 4));
  }
}

// The bytes that IdleChar does something with other than character output.
constexpr std::array<bool, 256> IdleActs = [] {
  std::array<bool, 256> acts{};
  for (const std::uint8_t c : {EscapeByte, std::uint8_t{0}, std::uint8_t{8}, std::uint8_t{127},
                               std::uint8_t{9}, std::uint8_t{12}})
    acts[c] = true;
  return acts;
}();

// The bytes between sequences that only the screen acts on (BEL, CR, LF): they go to it as
// they are.
constexpr std::array<bool, 256> ScreenControls = [] {
  std::array<bool, 256> controls{};
  for (const std::uint8_t c : {std::uint8_t{7}, std::uint8_t{10}, std::uint8_t{13}})
    controls[c] = true;
  return controls;
}();

// Those and the ones IdleChar acts on (BS among them): a run without any is glyphs only.
constexpr std::array<bool, 256> TextActs = [] {
  std::array<bool, 256> acts = IdleActs;
  for (std::size_t c = 0; c < acts.size(); ++c) acts[c] = acts[c] || ScreenControls[c];
  return acts;
}();

std::uint64_t MayHoldTextAct(std::uint64_t word) {
  return AnyByteBelow(word, 14) | AnyByteEqual(word, EscapeByte) | AnyByteEqual(word, 127);
}

void IdleChar(std::uint8_t c) {
  switch (c) {
    case EscapeByte:  // a sequence begins
      Interpreter.AnsiSequence.assign(1, static_cast<char>(EscapeByte));
      break;
    case 0:  // NUL shows nothing
      break;
    case 8:
    case 127:  // erase the character to the left, never past column 1
      if (Screen().Cursor().column != 1) {
        Output(8);
        Output(' ');
        Output(8);
      }
      break;
    case 9:  // blanks up to the next tab stop (1, 9, 17, ...), at least one
      do {
        Output(' ');
      } while (Screen().Cursor().column % 8 != 1);
      break;
    case 12:  // form feed clears the window
      Screen().ClearWindow(CurrentAttr);
      break;
    default:  // everything else is character output
      Output(c);
      break;
  }
}

void EscapeChar(std::uint8_t c) {
  switch (c) {
    case '[':  // a control sequence follows
      Interpreter.AnsiSequence.push_back('[');
      break;
    case EscapeByte:  // the first escape shows as its glyph; the new one starts the sequence
      Output(EscapeByte);
      break;
    default:  // not a sequence: the escape and this character are shown as they are
      Interpreter.AnsiSequence.clear();
      Output(EscapeByte);
      Output(c);
      break;
  }
}

void BracketChar(std::uint8_t c) {
  if (IsDigit(static_cast<char>(c))) {  // the first parameter begins
    Interpreter.AnsiSequence.push_back(static_cast<char>(c));
    return;
  }
  Interpreter.AnsiSequence.clear();
  switch (c) {
    case 'A':  // one row up
      MoveBy(0, -1);
      break;
    case 'B':  // one row down
      MoveBy(0, 1);
      break;
    case 'C':  // one column right
      MoveBy(1, 0);
      break;
    case 'D':  // one column left
      MoveBy(-1, 0);
      break;
    case 'H':
    case 'F':  // home
      MoveTo(1, 1);
      break;
    case 'K':  // clear to the end of the line
      Screen().ClearToEndOfLine(CurrentAttr);
      break;
    case 's': {  // save the cursor
      const CursorPosition at = Screen().Cursor();
      Interpreter.SavedCursorColumn = static_cast<std::uint16_t>(at.column);
      Interpreter.SavedCursorRow = static_cast<std::uint16_t>(at.row);
      break;
    }
    case 'u':  // back to the saved cursor
      MoveTo(Interpreter.SavedCursorColumn, Interpreter.SavedCursorRow);
      break;
    default:  // anything else (";", "f", "J" or "m" alone) is dropped; what follows is text
      break;
  }
}

// TakeNumber over a view: the sequences are read in place, without copies.
std::string_view TakeNumberIn(std::string_view text, std::uint16_t& value) {
  value = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  for (; at < end && IsDigit(*at); ++at)
    value = static_cast<std::uint16_t>(value * 10 + (*at - '0'));
  return {at, static_cast<std::size_t>(end - at)};
}

void CursorPositionSequence(std::string_view parameters) {
  std::uint16_t row = 0;
  parameters = TakeNumberIn(parameters, row);
  if (parameters.front() != ';') {  // a row alone: column 1 of it
    MoveTo(1, row);
    return;
  }
  parameters.remove_prefix(1);
  if (!IsDigit(parameters.front())) return;  // "row;" with no column moves nothing
  std::uint16_t column = 0;
  TakeNumberIn(parameters, column);
  MoveTo(column, row);
}

void RenditionSequence(std::string_view parameters) {
  for (;;) {
    std::uint16_t number = 0;
    parameters = TakeNumberIn(parameters, number);  // an empty number reads as 0
    SelectRendition(number);
    if (parameters.front() != ';') return;
    parameters.remove_prefix(1);
  }
}

// What follows ESC "[", up to and including the final character, so front() is never past
// the end. Read where it lies: in the collected sequence or in the bytes written.
void ActOnSequence(std::string_view parameters, std::uint8_t final) {
  std::uint16_t n = 0;
  switch (final) {
    case 'A':  // n rows up
      TakeNumberIn(parameters, n);
      MoveBy(0, -n);
      break;
    case 'B':  // n rows down
      TakeNumberIn(parameters, n);
      MoveBy(0, n);
      break;
    case 'C':  // n columns right
      TakeNumberIn(parameters, n);
      MoveBy(n, 0);
      break;
    case 'D':  // n columns left
      TakeNumberIn(parameters, n);
      MoveBy(-n, 0);
      break;
    case 'H':
    case 'F':  // row, and column when given
      CursorPositionSequence(parameters);
      break;
    case 'J':  // only 2 clears the window
      TakeNumberIn(parameters, n);
      if (n == 2) Screen().ClearWindow(CurrentAttr);
      break;
    case 'm':  // colours
      RenditionSequence(parameters);
      break;
    default:  // unknown, or "K", "s", "u" with a parameter: dropped
      break;
  }
}

void FinishSequence(std::uint8_t final) {
  std::string& sequence = Interpreter.AnsiSequence;
  sequence.push_back(static_cast<char>(final));
  ActOnSequence(std::string_view(sequence).substr(2), final);
  sequence.clear();
}

void ParameterChar(std::uint8_t c) {
  switch (c) {
    case ';':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':  // collected, cut at the limit
      if (Interpreter.AnsiSequence.size() < SequenceLimit)
        Interpreter.AnsiSequence.push_back(static_cast<char>(c));
      break;
    default:  // the final character acts
      FinishSequence(c);
      break;
  }
}

// The length of an ESC "[" sequence with parameters that lies whole at the front of the
// bytes and fits the collected sequence uncut, final character included; else 0. Taken at
// once it acts as it would a character at a time.
std::size_t WholeSequence(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != EscapeByte || bytes[1] != '[' ||
      !IsDigit(static_cast<char>(bytes[2])))
    return 0;
  std::size_t at = 3;
  while (at < bytes.size() && at < SequenceLimit &&
         (IsDigit(static_cast<char>(bytes[at])) || bytes[at] == ';'))
    ++at;
  if (at >= bytes.size() || at >= SequenceLimit) return 0;  // unfinished, or cut at the limit
  return at + 1;
}

}  // namespace

void LocalWriteChar(std::uint8_t c) {
  switch (StateOf(Interpreter.AnsiSequence)) {
    case AnsiState::Idle:
      IdleChar(c);
      break;
    case AnsiState::Escape:
      EscapeChar(c);
      break;
    case AnsiState::Bracket:
      BracketChar(c);
      break;
    case AnsiState::Parameters:
      ParameterChar(c);
      break;
  }
}

void LocalWriteBytes(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (Interpreter.AnsiSequence.empty()) {
      // Between sequences, every byte but those IdleChar acts on is character output; a
      // run of glyphs goes to the screen at once.
      const std::size_t run =
          QuietRun(bytes.data(), bytes.data() + bytes.size(), TextActs, MayHoldTextAct);
      if (run > 0) {
        Screen().WriteGlyphs(bytes.first(run), CurrentAttr);
        bytes = bytes.subspan(run);
        continue;
      }
      if (ScreenControls[bytes.front()]) {  // a line end after its text, most often
        Output(bytes.front());
        bytes = bytes.subspan(1);
        continue;
      }
      if (const std::size_t whole = WholeSequence(bytes); whole > 0) {
        ActOnSequence(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 2, whole - 2),
                      bytes[whole - 1]);
        bytes = bytes.subspan(whole);
        continue;
      }
    }
    LocalWriteChar(bytes.front());
    bytes = bytes.subspan(1);
  }
}

std::string TakeNumber(std::string text, std::uint16_t& value) {
  return std::string(TakeNumberIn(text, value));
}
