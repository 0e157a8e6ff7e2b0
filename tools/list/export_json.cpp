// The board list as one JSON object, laid out one board a line for people reading it.
#include "tools/list/export_formats.h"

namespace {

// Writes the object piece by piece into the caller's string: the constructor leaves the boards
// array open, Add puts one board in it, and Finish closes the array and the object, so the text is
// complete JSON only after Finish. Text values are escaped by AppendString, but member keys go in
// raw and must need no escaping.
constexpr int JsonVersion = 1;  // docs/board-list.schema.json describes this version

// A JSON string of UTF-8 text (the views carry no control bytes, but a quote or backslash).
void AppendString(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // the start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because in a signed char the bytes of non-ASCII UTF-8 are negative and would be
    // taken for control bytes below 32.
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 32 && byte != '"' && byte != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    if (byte < 32) {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += '\\';
      out += static_cast<char>(byte);
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

// Starts with a comma, so it can only follow another member; AppendBoard writes the name first for
// that reason.
void AppendMember(std::string& out, std::string_view key, std::string_view text) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendString(out, text);
}

void AppendBoard(std::string& out, const Board& board) {
  out += "{\"name\":";
  AppendString(out, board.name);
  AppendMember(out, "address", board.address);
  AppendMember(out, "type", KindName(board.kind));
  if (board.kind == BoardKind::Phone) AppendMember(out, "phone", board.phone);
  if (board.kind == BoardKind::Telnet || board.kind == BoardKind::Ssh ||
      board.kind == BoardKind::Rlogin) {
    AppendMember(out, "host", board.host);
    out += ",\"port\":";
    out += std::to_string(board.port);
  }
  AppendMember(out, "speed", board.speed);
  out += ",\"about\":[";
  for (std::size_t i = 0; i < board.about.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, board.about[i]);
  }
  out += ']';
  if (board.owner) AppendMember(out, "owner", *board.owner);
  for (const BoardExtra& extra : board.extra) {
    if (!extra.isNumber) {
      AppendMember(out, extra.key, extra.text);
      continue;
    }
    // A number goes in without quotes, just as its text stands, so that text must itself be a
    // valid JSON number.
    out += ",\"";
    out += extra.key;
    out += "\":";
    out += extra.text;
  }
  out += '}';
}

class JsonWriter final : public BoardWriter {
 public:
  JsonWriter(const ExportHeading& heading, std::string& out) : out_(out) {
    out_ += "{\"version\":";
    out_ += std::to_string(JsonVersion);
    out_ += ",\"bbs\":";
    AppendString(out_, heading.bbsName);
    out_ += ",\"exported\":";
    AppendString(out_, heading.exported);
    out_ += ",\"boards\":[";
  }

  void Add(const Board& board) override {
    // The comma goes before a board, not after it, so none trails the last one.
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    AppendBoard(out_, board);
  }

  void Finish() override { out_ += first_ ? "]}\n" : "\n]}\n"; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<BoardWriter> StartJson(const ExportHeading& heading, std::string& out) {
  return std::make_unique<JsonWriter>(heading, out);
}
