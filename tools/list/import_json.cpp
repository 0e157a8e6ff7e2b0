// A strict JSON reader into a small tree (values with the line they start on, nesting held
// to a depth no export needs), and the export's boards taken from it.
#include "tools/list/import_json.h"

#include <utility>

#include "platform/linux/vt/cp437.h"
#include "tools/list/import_text.h"

namespace {

// Value() passes depth + 1 to each nested value, and Object() and Array() refuse to start at this
// depth. The outermost value is at depth 0, so 32 containers may stand inside one another and the
// 33rd fails. This bounds the recursion, and so the stack a hostile or broken file can use.
constexpr int MaxDepth = 32;  // an export nests three deep; a deeper file is not one
// Compared with the file's number as text, so 1.0 or 1e0 is refused although its value is the
// same.
constexpr int KnownVersion = 1;

// One node of the tree; it owns its children. In an object, names[i] belongs to items[i], so the
// two vectors must grow together. In any other kind names stays empty.
struct JsonValue {
  enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  int line = 0;
  std::string text;  // a string's UTF-8, a number's digits as written, "true" or "false"
  std::vector<JsonValue> items;    // an array's items, an object's member values in file order
  std::vector<std::string> names;  // an object's member names, beside their values

  // The last member of that name (a repeated name: the last one counts), or nothing.
  const JsonValue* Member(std::string_view name) const {
    // The result points into items, so it lives only as long as this value does. On a value that
    // is not an object the loop finds no names and the answer is nothing.
    const JsonValue* found = nullptr;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) found = &items[i];
    return found;
  }
};

// A recursive descent over the bytes, which must outlive the parser. Each reader starts with at_
// on the first byte of its construct and leaves it just past the last; on false, error_ is set and
// the half-built value must not be used. A parser reads one document, since at_ is never set back
// to the start.
class JsonParser {
 public:
  explicit JsonParser(std::string_view bytes) : bytes_(bytes) {}

  // The one value of the document, or nothing with error_ set.
  std::optional<JsonValue> Document() {
    JsonValue value;
    if (!Value(value, 0)) return std::nullopt;
    // Blanks and line ends may follow the value, so they are passed before anything left over is
    // called an error.
    SkipSpace();
    if (at_ < bytes_.size()) {
      Fail("more after the end of the document");
      return std::nullopt;
    }
    return value;
  }

  // Holds something only after Document() has returned nothing.
  const SourceError& Error() const { return error_; }

 private:
  bool Fail(std::string message) {
    // The line is the one reached so far, and the result is always false, so a reader can fail and
    // return in one statement.
    error_ = {line_, std::move(message)};
    return false;
  }

  void SkipSpace() {
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_];
      // The only place where lines are counted. That is enough because String() refuses a raw line
      // end. CR LF counts once, by its LF.
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }

  bool Value(JsonValue& value, int depth) {
    SkipSpace();
    // Taken after the blanks, so that a value on a line of its own gets that line and not the one
    // of the comma or bracket before it.
    value.line = line_;
    if (at_ >= bytes_.size()) return Fail("the document ends where a value should be");
    const char c = bytes_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return String(value.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(value);
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the word's own bytes are compared: in "truex" the word is taken here, and the x is
      // then refused by whichever caller expects a comma, a bracket or the end.
      if (bytes_.substr(at_, word.size()) == word) {
        at_ += word.size();
        value.kind = word == "null" ? JsonValue::Kind::Null : JsonValue::Kind::Boolean;
        value.text = word;
        return true;
      }
    }
    return Fail("not a JSON value");
  }

  bool Object(JsonValue& value, int depth) {
    if (depth >= MaxDepth) return Fail("nested too deep");
    value.kind = JsonValue::Kind::Object;
    ++at_;
    SkipSpace();
    // The empty object is settled before the loop. Inside the loop a name must come first, so
    // {"a":1,} fails at its closing brace.
    if (at_ < bytes_.size() && bytes_[at_] == '}') {
      ++at_;
      return true;
    }
    while (true) {
      SkipSpace();
      if (at_ >= bytes_.size() || bytes_[at_] != '"')
        return Fail("a member name should stand here");
      std::string name;
      if (!String(name)) return false;
      SkipSpace();
      if (at_ >= bytes_.size() || bytes_[at_] != ':')
        return Fail("':' should follow a member name");
      ++at_;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      // Added only once the member is read whole, name and value together, which keeps their
      // indexes equal for Member().
      value.names.push_back(std::move(name));
      value.items.push_back(std::move(member));
      SkipSpace();
      if (at_ < bytes_.size() && bytes_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < bytes_.size() && bytes_[at_] == '}') {
        ++at_;
        return true;
      }
      return Fail("',' or '}' should follow a member");
    }
  }

  bool Array(JsonValue& value, int depth) {
    if (depth >= MaxDepth) return Fail("nested too deep");
    value.kind = JsonValue::Kind::Array;
    ++at_;
    SkipSpace();
    if (at_ < bytes_.size() && bytes_[at_] == ']') {
      ++at_;
      return true;
    }
    while (true) {
      JsonValue item;
      // After a comma an item is required, so [1,] fails here: "]" begins no value.
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (at_ < bytes_.size() && bytes_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < bytes_.size() && bytes_[at_] == ']') {
        ++at_;
        return true;
      }
      return Fail("',' or ']' should follow an array item");
    }
  }

  bool Number(JsonValue& value) {
    value.kind = JsonValue::Kind::Number;
    const std::size_t start = at_;
    // Passes a run of digits and returns its length; 0 means that a required digit is missing.
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (bytes_[at_] == '-') ++at_;
    const std::size_t whole = at_;
    if (digits() == 0) return Fail("a number without digits");
    // In -012, whole is 1 and three digits follow, so it is refused; 0, -0 and 0.5 pass, with a
    // single digit before the point.
    if (bytes_[whole] == '0' && at_ - whole > 1) return Fail("a number with a leading zero");
    if (at_ < bytes_.size() && bytes_[at_] == '.') {
      ++at_;
      if (digits() == 0) return Fail("a number without digits after its point");
    }
    if (at_ < bytes_.size() && (bytes_[at_] == 'e' || bytes_[at_] == 'E')) {
      ++at_;
      if (at_ < bytes_.size() && (bytes_[at_] == '+' || bytes_[at_] == '-')) ++at_;
      if (digits() == 0) return Fail("a number without digits in its exponent");
    }
    // Kept as written and never converted, so no number can overflow or lose digits here.
    value.text = bytes_.substr(start, at_ - start);
    return true;
  }

  // Four hex digits of a \u escape.
  std::optional<char32_t> Hex4() {
    if (at_ + 4 > bytes_.size()) return std::nullopt;
    char32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = bytes_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<char32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return code;
  }

  // Called with at_ just past the backslash; appends the character the escape stands for.
  bool Escape(std::string& out) {
    if (at_ >= bytes_.size()) return Fail("a string that is never closed");
    const char c = bytes_[at_++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return Fail("an unknown escape in a string");
    }
    std::optional<char32_t> code = Hex4();
    if (!code) return Fail("\\u without four hex digits");
    // A surrogate pair is one character; half of one stands for nothing printable.
    if (*code >= 0xD800 && *code <= 0xDBFF && bytes_.substr(at_, 2) == "\\u") {
      const std::size_t back = at_;
      at_ += 2;
      const std::optional<char32_t> low = Hex4();
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
      } else {
        at_ = back;
      }
    }
    if (*code >= 0xD800 && *code <= 0xDFFF) code = 0xFFFD;
    AppendUtf8(out, *code);
    return true;
  }

  bool String(std::string& out) {
    const int start = line_;
    ++at_;
    while (at_ < bytes_.size()) {
      const char c = bytes_[at_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else if (static_cast<std::uint8_t>(c) < 0x20) {
        return Fail("a control character inside a string");
      } else {
        // Bytes from 0x80 up are copied without a check of their UTF-8. The test above compares
        // them as unsigned, or a signed char would make them look like control characters.
        out += c;
      }
    }
    line_ = start;
    return Fail("a string that is never closed");
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  int line_ = 1;
  SourceError error_;
};

// A member as text: a string as it is, a number as written (a port may be either).
std::optional<std::string> TextOf(const JsonValue* value) {
  // A null member counts as one that is not there, and so, below, does one of a kind that has no
  // text here.
  if (value == nullptr || value->kind == JsonValue::Kind::Null) return std::nullopt;
  if (value->kind == JsonValue::Kind::String || value->kind == JsonValue::Kind::Number)
    return value->text;
  return std::nullopt;
}

SourceBoard BoardOfObject(const JsonValue& object) {
  SourceBoard board;
  board.line = object.line;
  if (object.kind != JsonValue::Kind::Object) {
    board.problem = "a board should be an object";
    return board;
  }
  board.name = TextOf(object.Member("name")).value_or("");
  // Without a speed this stays unset and the plan keeps the entry's own; an empty string is set
  // and replaces it.
  board.speed = TextOf(object.Member("speed"));
  if (const JsonValue* about = object.Member("about");
      about != nullptr && about->kind == JsonValue::Kind::Array) {
    // Any array, even an empty one, sets all three lines: ["a"] gives "a" and two empty ones, and
    // items past the third are ignored.
    std::array<std::string, 3> lines;
    for (std::size_t i = 0; i < about->items.size() && i < lines.size(); ++i)
      lines[i] = TextOf(&about->items[i]).value_or("");
    board.about = lines;
  }
  // The export writes a net address with its scheme, a phone number as stored, and whatever
  // else an entry held as it is: that is no host name, however much it looks like one.
  const std::string address = TextOf(object.Member("address")).value_or("");
  // A view into address, which must therefore stay alive and unchanged until the checks are done.
  const std::string_view trimmed = TrimBlanks(address);
  if (!trimmed.empty() && trimmed.find("://") == std::string_view::npos && !PhoneDigits(trimmed))
    board.problem =
        "\"" + ShownFileText(trimmed) + "\" is neither a net address nor a phone number";
  else
    SetAnyAddress(board, address);
  return board;
}

}  // namespace

SourceList ReadJsonBoards(std::string_view bytes) {
  SourceList list;
  JsonParser parser(WithoutByteOrderMark(bytes));
  const std::optional<JsonValue> document = parser.Document();
  if (!document) {
    list.error = parser.Error();
    return list;
  }
  // For faults of the whole document. Every use comes before the first board is added, so a list
  // with an error has no boards.
  const auto fail = [&](int line, std::string message) {
    list.error = SourceError{line, std::move(message)};
    return list;
  };
  if (document->kind != JsonValue::Kind::Object)
    return fail(document->line, "the document is not an object");
  // This pointer and boards below point into document, which has to outlive them.
  const JsonValue* version = document->Member("version");
  if (version == nullptr || version->kind != JsonValue::Kind::Number)
    return fail(document->line, "the document has no \"version\" number");
  if (version->text != std::to_string(KnownVersion))
    return fail(version->line,
                "version " + ShownFileText(version->text) + " of the list is not known");
  const JsonValue* boards = document->Member("boards");
  if (boards == nullptr || boards->kind != JsonValue::Kind::Array)
    return fail(document->line, "the document has no \"boards\" array");
  // A bad item does not stop the import: BoardOfObject() records the problem in that board alone,
  // and file order is kept.
  for (const JsonValue& item : boards->items) list.boards.push_back(BoardOfObject(item));
  return list;
}
