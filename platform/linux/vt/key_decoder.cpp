// Escape sequences of xterm, the Linux console and rxvt, and typed UTF-8, as PC keys.
#include "platform/linux/vt/key_decoder.h"

#include <stdexcept>

#include "platform/keyboard.h"
#include "platform/linux/vt/cp437.h"

namespace {

constexpr std::uint8_t Escape = 27;
constexpr std::size_t LongestParameters = 16;  // a longer sequence is noise; it is dropped

// PC scan codes of the letter keys, a to z, for Alt with a letter.
constexpr std::uint8_t LetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The number before "~" (and rxvt's "^", "$", "@" for the same keys with Ctrl or Shift).
int TildeScanCode(int number) {
  switch (number) {
    case 1:
    case 7:
      return ScanCodes::Home;
    case 2:
      return ScanCodes::Insert;
    case 3:
      return ScanCodes::Delete;
    case 4:
    case 8:
      return ScanCodes::End;
    case 5:
      return ScanCodes::PageUp;
    case 6:
      return ScanCodes::PageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return ScanCodes::F1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return ScanCodes::F6 + (number - 17);
    default:
      return 0;
  }
}

// The final letter shared by CSI and SS3 forms: arrows, Home, End, F1 to F4.
int LetterScanCode(char final) {
  switch (final) {
    case 'A':
      return ScanCodes::Up;
    case 'B':
      return ScanCodes::Down;
    case 'C':
      return ScanCodes::Right;
    case 'D':
      return ScanCodes::Left;
    case 'H':
      return ScanCodes::Home;
    case 'F':
      return ScanCodes::End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ScanCodes::F1 + (final - 'P');
    default:
      return 0;
  }
}

bool IsLetter(std::uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

}  // namespace

std::uint8_t KeyDecoder::TakeKey() {
  if (keys_.empty()) throw std::logic_error("TakeKey with no key decoded");
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Extended(std::uint8_t scanCode) {
  Key(0);
  Key(scanCode);
}

void KeyDecoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::Ground:
      GroundByte(byte);
      break;
    case State::Escape:
      EscapeByte(byte);
      break;
    case State::Ss3:
      Ss3Byte(byte);
      break;
    case State::Csi:
      CsiByte(byte);
      break;
    case State::LinuxFunction:
      LinuxFunctionByte(byte);
      break;
    case State::Utf8:
      Utf8Byte(byte);
      break;
  }
}

void KeyDecoder::Timeout() {
  switch (state_) {
    case State::Ground:
      return;
    case State::Escape:  // the Escape key itself
      Key(Escape);
      break;
    case State::Ss3:  // ESC O with nothing after it is Alt with the letter O
      Extended(LetterScanCodes['o' - 'a']);
      break;
    case State::Utf8:  // a torn sequence is dropped
      utf8_.Reset();
      break;
    case State::Csi:
    case State::LinuxFunction:
      break;
  }
  state_ = State::Ground;
}

void KeyDecoder::GroundByte(std::uint8_t byte) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  switch (byte) {
    case 0:  // Ctrl+Space; the PC keyboard never gives a lone 0
      return;
    case Escape:
      state_ = State::Escape;
      return;
    case 13:  // Enter
      Key(13);
      afterCr_ = true;
      return;
    case 10:  // a terminal that sends LF for Enter; LF after CR is the same key
      if (!afterCr) Key(13);
      return;
    case 8:
    case 127:  // Backspace, whichever the terminal sends
      Key(8);
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    Key(byte);
  } else if (utf8_.Feed(byte) == Utf8Decoder::Step::Pending) {
    state_ = State::Utf8;
  }
  // Any other byte at or above 80h is not UTF-8 from a keyboard: dropped.
}

void KeyDecoder::EscapeByte(std::uint8_t byte) {
  switch (byte) {
    case '[':  // CSI: xterm, rxvt and the Linux console
      parameters_.clear();
      state_ = State::Csi;
      return;
    case 'O':  // SS3: xterm's F1 to F4 and application-mode cursor keys
      state_ = State::Ss3;
      return;
    case Escape:  // Escape twice: the first is a key, the second may start a sequence
      Key(Escape);
      return;
    default:
      break;
  }
  state_ = State::Ground;
  if (IsLetter(byte)) {  // Alt with a letter, as terminals send it: ESC and the letter
    Extended(LetterScanCodes[(byte | 0x20) - 'a']);
    return;
  }
  // Escape typed just before another key: both keys.
  Key(Escape);
  GroundByte(byte);
}

void KeyDecoder::Ss3Byte(std::uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';') return;  // modifiers: the plain key
  state_ = State::Ground;
  if (const int scanCode = LetterScanCode(static_cast<char>(byte)); scanCode != 0) {
    Extended(static_cast<std::uint8_t>(scanCode));
  } else if (byte == 'M') {  // keypad Enter in application mode
    Key(13);
  } else if (byte >= 'j' && byte <= 'y') {  // keypad * + , - . / 0-9 in application mode
    Key(static_cast<std::uint8_t>("*+,-./0123456789"[byte - 'j']));
  } else if (byte < 0x20 || byte == 0x7F) {
    GroundByte(byte);  // not a sequence after all: the control key stands
  }
  // Any other SS3 sequence is not a key of the PC: swallowed.
}

void KeyDecoder::CsiByte(std::uint8_t byte) {
  if (byte == '[' && parameters_.empty()) {  // the Linux console's F1 to F5
    state_ = State::LinuxFunction;
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter bytes
    if (parameters_.size() < LongestParameters + 1) parameters_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte == '$' && !parameters_.empty()) {  // rxvt's Shift form ends in "$"
    state_ = State::Ground;
    CsiFinal('~');
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {  // intermediates belong to no key: wait for the final
    parameters_.push_back('!');
    return;
  }
  state_ = State::Ground;
  if (byte >= 0x40 && byte <= 0x7E) {
    CsiFinal(static_cast<char>(byte));
    return;
  }
  GroundByte(byte);  // a control byte breaks the sequence off and stands for itself
}

void KeyDecoder::CsiFinal(char final) {
  if (parameters_.size() > LongestParameters || parameters_.find('!') != std::string::npos) return;
  int first = 0;
  bool hasFirst = false;
  for (char c : parameters_) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
    hasFirst = true;
    if (first > 1000) return;
  }
  if (!parameters_.empty() && !hasFirst) return;  // private forms (reports, mouse): not keys
  int scanCode = 0;
  if (final == '~' || final == '^' || final == '@') {
    scanCode = TildeScanCode(first);
  } else if (!hasFirst || first == 1) {
    // "1;5A" is the arrow with a modifier: the plain key. Other numbers are reports.
    scanCode = LetterScanCode(final);
  }
  if (scanCode != 0) Extended(static_cast<std::uint8_t>(scanCode));
}

void KeyDecoder::LinuxFunctionByte(std::uint8_t byte) {
  state_ = State::Ground;
  if (byte >= 'A' && byte <= 'E') {
    Extended(static_cast<std::uint8_t>(ScanCodes::F1 + (byte - 'A')));
  } else if (byte < 0x20 || byte == 0x7F) {
    GroundByte(byte);
  }
}

void KeyDecoder::Utf8Byte(std::uint8_t byte) {
  switch (utf8_.Feed(byte)) {
    case Utf8Decoder::Step::Pending:
      return;
    case Utf8Decoder::Step::Done:
      state_ = State::Ground;
      // Only the glyphs 80h to FFh: a glyph of the control range (a note for CR, an arrow
      // for ESC) would act as that control key.
      if (const auto byte437 = Cp437FromUnicode(utf8_.CodePoint())) Key(*byte437);
      return;
    case Utf8Decoder::Step::Malformed:
    case Utf8Decoder::Step::BrokenBefore:  // the sequence broke off: dropped, the byte taken afresh
      state_ = State::Ground;
      GroundByte(byte);
      return;
  }
}
