// The board list as RFC 4180 comma-separated values, one row per board after the header.
#include <algorithm>

#include "tools/list/export_formats.h"

namespace {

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
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out += text;
  out += '"';
}

void AppendRow(std::string& out, const std::vector<std::string_view>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendField(out, fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string ExportCsv(const ExportedList& list) {
  std::vector<std::string_view> header = {"name", "address", "speed", "about1", "about2", "about3"};
  if (list.withOwners) header.push_back("owner");
  // The extra fields' columns, in the order the first board that has each names them.
  std::vector<std::string> extraKeys;
  for (const Board& board : list.boards)
    for (const BoardExtra& extra : board.extra)
      if (std::find(extraKeys.begin(), extraKeys.end(), extra.key) == extraKeys.end())
        extraKeys.push_back(extra.key);
  for (const std::string& key : extraKeys) header.push_back(key);

  std::string out;
  out.reserve(list.boards.size() * 160);
  AppendRow(out, header);
  std::vector<std::string_view> row;
  for (const Board& board : list.boards) {
    row = {board.name, board.address, board.speed, board.about[0], board.about[1], board.about[2]};
    if (list.withOwners) row.push_back(board.owner ? *board.owner : std::string_view());
    for (const std::string& key : extraKeys) {
      std::string_view value;
      for (const BoardExtra& extra : board.extra)
        if (extra.key == key) value = extra.text;
      row.push_back(value);
    }
    AppendRow(out, row);
  }
  return out;
}
