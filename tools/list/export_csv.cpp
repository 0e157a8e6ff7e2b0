// The board list as RFC 4180 comma-separated values, one row per board after the header.
#include "tools/list/export_formats.h"

namespace {

// Builds the table in a string the caller owns: constructing the writer appends the header row,
// each Add appends one row, and Finish has nothing left to close. The header and the rows test the
// same withOwners_ and walk the same extraKeys_ in the same order, which keeps values under their
// column names, so the two must change together.
bool NeedsQuotes(std::string_view text) {
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void AppendField(std::string& out, std::string_view text) {
  if (!NeedsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  // Each pass copies up to and including a quote, then adds a second one: 5" disk goes out as "5""
  // disk" with the outer quotes.
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out += text;
  out += '"';
}

class CsvWriter final : public BoardWriter {
 public:
  CsvWriter(const ExportHeading& heading, std::string& out)
      : out_(out),
        withOwners_(heading.withOwners),
        extraKeys_(heading.extraKeys.begin(), heading.extraKeys.end()) {
    out_ += "name,address,speed,about1,about2,about3";
    if (withOwners_) out_ += ",owner";
    for (const std::string& key : extraKeys_) {
      out_ += ',';
      AppendField(out_, key);
    }
    out_ += "\r\n";
  }

  void Add(const Board& board) override {
    AppendField(out_, board.name);
    for (const std::string_view field :
         {std::string_view(board.address), std::string_view(board.speed),
          std::string_view(board.about[0]), std::string_view(board.about[1]),
          std::string_view(board.about[2])}) {
      out_ += ',';
      AppendField(out_, field);
    }
    if (withOwners_) {
      out_ += ',';
      if (board.owner) AppendField(out_, *board.owner);
    }
    for (const std::string& key : extraKeys_) {
      // A board without this key leaves the value empty but still gets its comma; of repeated keys
      // the last one's text stands.
      std::string_view value;
      for (const BoardExtra& extra : board.extra)
        if (extra.key == key) value = extra.text;
      out_ += ',';
      AppendField(out_, value);
    }
    out_ += "\r\n";
  }

  void Finish() override {}

 private:
  std::string& out_;
  bool withOwners_;
  std::vector<std::string> extraKeys_;  // the columns after the entry's own
};

}  // namespace

std::unique_ptr<BoardWriter> StartCsv(const ExportHeading& heading, std::string& out) {
  return std::make_unique<CsvWriter>(heading, out);
}
