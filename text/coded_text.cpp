// Scans a coded text: ordinary characters are written as DoorWrite of each would write them,
// each code acts where it stands. The scan position belongs to one call; only the code colours
// outlive it.
#include "text/coded_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/session.h"
#include "base/settings.h"
#include "terminal/console.h"

namespace {

constexpr char Backquote = '`';

// Shared by one outermost text and every field it inserts.
struct Insertions {
  int depth = 0;  // fields open around the text being scanned
  int count = 0;  // fields inserted so far
  // A code acted on that writes more than a colour (a field, the clear screen, the wait for a
  // key, the bell): what the text writes then is more than its bytes and code colours say.
  bool acted = false;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// What each character means as a one-character code: a foreground colour (0 to 15), the
// clear screen, or no such code. One look at a table instead of a branch per code.
constexpr std::int8_t NoSingleCode = -1, ClearCode = -2;

constexpr std::array<std::int8_t, 256> BuildSingleCodes() {
  std::array<std::int8_t, 256> codes{};
  codes.fill(NoSingleCode);
  for (char c = '1'; c <= '9'; ++c)
    codes[static_cast<unsigned char>(c)] = static_cast<std::int8_t>(c - '0');
  codes['0'] = 10;
  codes['!'] = 11;
  codes['@'] = 12;
  codes['#'] = 13;
  codes['$'] = 14;
  codes['%'] = 15;
  codes['^'] = 0;
  codes['*'] = ClearCode;
  return codes;
}

constexpr std::array<std::int8_t, 256> SingleCodes = BuildSingleCodes();

std::int8_t SingleCodeOf(char code) { return SingleCodes[static_cast<unsigned char>(code)]; }

// The two-letter codes: a background colour, a session field, the wait for a key, the bell.
enum class PairKind { Background, Field, Pause, Bell };

struct FieldCode {
  std::string_view name;
  Str255 Session::*field;
  bool showIfEmpty;  // the sysop and BBS names write nothing when empty
};

constexpr FieldCode FieldCodes[] = {
    {"CF", &Session::CallingFrom, true}, {"PN", &Session::PhoneNumber, true},
    {"UN", &Session::UserName, true},    {"UA", &Session::UserAlias, true},
    {"UF", &Session::FirstName, true},   {"SN", &Session::SysopName, false},
    {"BN", &Session::BbsName, false},
};

struct PairCode {
  PairKind kind;
  std::int16_t colour = 0;           // Background
  const FieldCode* field = nullptr;  // Field
};

// The code a pair of (upper-cased) characters names, if any; the bell is a code only
// while the settings let texts ring it.
std::optional<PairCode> FindPairCode(std::string_view pair) {
  if (pair.size() != 2) return std::nullopt;
  if (pair[0] == 'B' && pair[1] >= '0' && pair[1] <= '7')
    return PairCode{PairKind::Background, static_cast<std::int16_t>(pair[1] - '0')};
  for (const FieldCode& code : FieldCodes)
    if (pair == code.name) return PairCode{PairKind::Field, 0, &code};
  if (pair == "PA") return PairCode{PairKind::Pause};
  if (pair == "BU" && Settings.BellOn()) return PairCode{PairKind::Bell};
  return std::nullopt;
}

void Scan(std::string_view t, Insertions& insertions);

// Writes a field where its code stands. An empty field shows its code, except the sysop
// and BBS names, which then write nothing.
void InsertField(const Str255& field, std::string_view pair, bool showIfEmpty,
                 Insertions& insertions) {
  const Str255 code = Str255(Backquote) + pair;
  if (field.Empty()) {
    if (showIfEmpty) DoorWrite(code);
    return;
  }
  if (insertions.count >= MaxFieldInsertions) {
    DoorWrite(code);
    return;
  }
  ++insertions.count;
  const Str255 value = TrimRight(field);
  if (insertions.depth >= MaxFieldDepth) {
    DoorWrite(value);
    return;
  }
  ++insertions.depth;
  Scan(value.View(), insertions);
  --insertions.depth;
}

void SetForeground(std::int16_t colour) {
  DoorSetColor(colour, CodedText.CodeBackground);
  CodedText.CodeForeground = colour;
}

void SetBackground(std::int16_t colour) {
  DoorSetColor(CodedText.CodeForeground, colour);
  CodedText.CodeBackground = colour;
}

void SingleCode(std::int8_t code) {
  if (code == ClearCode) {
    DoorClearScreen();
    return;
  }
  SetForeground(code);
}

void ActOnPair(const PairCode& code, std::string_view pair, Insertions& insertions) {
  switch (code.kind) {
    case PairKind::Background:
      SetBackground(code.colour);
      break;
    case PairKind::Field:
      InsertField(SessionInfo.*(code.field->field), pair, code.field->showIfEmpty, insertions);
      break;
    case PairKind::Pause:
      (void)DoorReadKey();  // any key goes on; the key itself is not wanted
      break;
    case PairKind::Bell:
      DoorBeep();
      break;
  }
}

void Scan(std::string_view t, Insertions& insertions) {
  std::size_t p = 0;
  while (p < t.size()) {
    if (t[p] != Backquote) {
      // Ordinary characters up to the next code go down as one run.
      const std::size_t quote = std::min(t.find(Backquote, p), t.size());
      DoorWriteChars(t.substr(p, quote - p));
      p = quote;
      continue;
    }
    ++p;
    // The code character, and the pair it starts, as far as the text goes.
    char letters[2] = {};
    const std::size_t length = std::min<std::size_t>(t.size() - p, 2);
    for (std::size_t i = 0; i < length; ++i) letters[i] = Upper(t[p + i]);
    const std::string_view pair(letters, length);
    ++p;
    if (const std::int8_t single = pair.empty() ? NoSingleCode : SingleCodeOf(pair[0]);
        single != NoSingleCode) {
      if (single == ClearCode) insertions.acted = true;
      SingleCode(single);
    } else if (const auto code = FindPairCode(pair)) {
      ++p;
      if (code->kind != PairKind::Background) insertions.acted = true;
      ActOnPair(*code, pair, insertions);
    } else {
      // Not a code: the backquote and the character after it, and the scan goes on
      // with the character after that.
      DoorWrite(Str255(Backquote) + pair.substr(0, 1));
    }
  }
}

// A text that stays where it is (a prompt of the module) and is written again and again, in
// the same code colours, gathers the same every time: what it gathered the first time is
// gathered again whole. Only texts whose codes are colours: a field, a clear screen, a wait or
// the bell is acted on every time. Found by where the text lies, taken only when it is the same.
struct RememberedText {
  bool known = false;
  std::string text;
  std::int16_t foreground = 0, background = 0;  // the code colours it began in
  bool bell = false;                            // whether the bell was a code
  std::int16_t endForeground = 0, endBackground = 0;
  GatheredPiece piece;
};

constexpr std::size_t RememberedTexts = 64;
std::array<RememberedText, RememberedTexts> Remembered;

RememberedText& RememberedFor(std::string_view text) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text.data());
  return Remembered[((at >> 3) ^ (at >> 9) ^ text.size()) % RememberedTexts];
}

}  // namespace

void WriteCodedText(std::string_view text) {
  OutputBatch batch;  // the text, its colours and fields reach the line together
  text = text.substr(0, Str255::Capacity);
  Insertions insertions;
  if (!SessionInfo.Remote() || !SessionInfo.AnsiEnabled) {
    Scan(text, insertions);
    return;
  }
  RememberedText& remembered = RememberedFor(text);
  const std::int16_t foreground = CodedText.CodeForeground, background = CodedText.CodeBackground;
  const bool bell = Settings.BellOn();
  if (remembered.known && remembered.foreground == foreground &&
      remembered.background == background && remembered.bell == bell && remembered.text == text) {
    GatherPiece(remembered.piece);
    CodedText.CodeForeground = remembered.endForeground;
    CodedText.CodeBackground = remembered.endBackground;
    return;
  }
  remembered.known = false;
  const GatheredMark mark = MarkGathered();
  Scan(text, insertions);
  if (insertions.acted || !TakeGatheredSince(mark, remembered.piece)) return;
  remembered.text.assign(text);
  remembered.foreground = foreground;
  remembered.background = background;
  remembered.bell = bell;
  remembered.endForeground = CodedText.CodeForeground;
  remembered.endBackground = CodedText.CodeBackground;
  remembered.known = true;
}

void WriteCodedTextLn(std::string_view text) {
  static const Str255 NoText;
  OutputBatch batch;
  WriteCodedText(text);
  DoorWriteLn(NoText);
}

void WriteCoded(Str255 text) {
  OutputBatch batch;
  Insertions insertions;
  Scan(text.View(), insertions);
}

void WriteCodedLn(Str255 text) {
  OutputBatch batch;
  WriteCoded(text);
  DoorWriteLn(Str255());
}
