// A list of board views written whole in a format, through the format's board writer.
#include <algorithm>

#include "tools/list/export_formats.h"

// Exports a list in two passes over its boards: ExtraKeysOf first collects the extra keys, since a
// header may need them before any row, then ExportList starts the format's writer, hands it each
// board and ends with Finish. AddExtraKeys keeps the keys unique and in order of first appearance:
// keys a, b and a board with b, c give a, b, c.
void AddExtraKeys(std::vector<std::string>& keys, const Board& board) {
  for (const BoardExtra& extra : board.extra)
    if (std::find(keys.begin(), keys.end(), extra.key) == keys.end()) keys.push_back(extra.key);
}

std::vector<std::string> ExtraKeysOf(std::span<const Board> boards) {
  std::vector<std::string> keys;
  for (const Board& board : boards) AddExtraKeys(keys, board);
  return keys;
}

std::string ExportList(StartExport start, const ExportedList& list) {
  const std::vector<std::string> keys = ExtraKeysOf(list.boards);
  const ExportHeading heading{.bbsName = list.bbsName,
                              .exported = list.exported,
                              .withOwners = list.withOwners,
                              .boards = list.boards.size(),
                              .extraKeys = keys};
  // Declared before the writer, which appends to it by reference and so must not outlive it.
  std::string out;
  const std::unique_ptr<BoardWriter> writer = start(heading, out);
  for (const Board& board : list.boards) writer->Add(board);
  writer->Finish();
  return out;
}

std::string ExportSyncterm(const ExportedList& list) { return ExportList(StartSyncterm, list); }
std::string ExportCsv(const ExportedList& list) { return ExportList(StartCsv, list); }
std::string ExportJson(const ExportedList& list) { return ExportList(StartJson, list); }
std::string ExportHtml(const ExportedList& list) { return ExportList(StartHtml, list); }
