// Scans a coded text: ordinary characters are written as DoorWrite of each would write them,
// each code acts where it stands. The scan position belongs to one call; only the code colours
// outlive it.
#include "text/coded_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/session.h"
#include "base/settings.h"
#include "terminal/console.h"

namespace {

constexpr char Backquote = '`';

// Shared by one outermost text and every field it inserts.
struct Insertions {
  int depth = 0;  // fields open around the text being scanned
  int count = 0;  // fields inserted so far
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The foreground colour a one-character code chooses, if it is a colour code.
std::optional<std::int16_t> ForegroundOf(char code) {
  switch (code) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return static_cast<std::int16_t>(code - '0');
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    case '^':
      return 0;
    default:
      return std::nullopt;
  }
}

bool IsSingleCode(char code) { return code == '*' || ForegroundOf(code).has_value(); }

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

void Scan(const Str255& text, Insertions& insertions);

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
  Scan(value, insertions);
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

void SingleCode(char code) {
  if (code == '*') {
    DoorClearScreen();
    return;
  }
  SetForeground(*ForegroundOf(code));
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

void Scan(const Str255& text, Insertions& insertions) {
  const std::string_view t = text.View();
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
    if (!pair.empty() && IsSingleCode(pair[0])) {
      SingleCode(pair[0]);
    } else if (const auto code = FindPairCode(pair)) {
      ++p;
      ActOnPair(*code, pair, insertions);
    } else {
      // Not a code: the backquote and the character after it, and the scan goes on
      // with the character after that.
      DoorWrite(Str255(Backquote) + pair.substr(0, 1));
    }
  }
}

}  // namespace

void WriteCoded(Str255 text) {
  OutputBatch batch;  // the text, its colours and fields reach the line together
  Insertions insertions;
  Scan(text, insertions);
}

void WriteCodedLn(Str255 text) {
  OutputBatch batch;
  WriteCoded(text);
  DoorWriteLn(Str255());
}
