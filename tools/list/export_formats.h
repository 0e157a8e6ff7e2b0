// The four export formats. Each is written one board at a time at the end of one text, so a
// whole registry is exported from one reused board view; each is also a pure function from
// a list of views to the file's bytes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/list/export_board.h"

// What a format writes before the boards, and needs to know of all of them at the start.
struct ExportHeading {
  std::string_view bbsName;   // UTF-8
  std::string_view exported;  // the time of export, UTC, as 2026-12-25T08:30:00Z
  bool withOwners = false;
  std::size_t boards = 0;                  // how many boards follow
  std::span<const std::string> extraKeys;  // the extra fields the boards have, first seen first
};

class BoardWriter {
 public:
  virtual ~BoardWriter() = default;
  // The next board's text, at the end of the output.
  virtual void Add(const Board& board) = 0;
  // What follows the last board.
  virtual void Finish() = 0;
};
// A format's writer: its heading written into out at once, the boards as they are added.
using StartExport = std::unique_ptr<BoardWriter> (*)(const ExportHeading& heading,
                                                     std::string& out);

// SyncTERM's dialling directory (syncterm.lst): an ini section per board. Its texts are in
// the door's own code page 437, the character set SyncTERM draws its directory in.
std::unique_ptr<BoardWriter> StartSyncterm(const ExportHeading& heading, std::string& out);
// RFC 4180: a header row, CR LF line ends, a field quoted when it holds a comma, a quote or
// a line end. UTF-8.
std::unique_ptr<BoardWriter> StartCsv(const ExportHeading& heading, std::string& out);
// One object: version, bbs, exported, boards (docs/board-list.schema.json). UTF-8.
std::unique_ptr<BoardWriter> StartJson(const ExportHeading& heading, std::string& out);
// One static page: no script and nothing fetched from anywhere. UTF-8.
std::unique_ptr<BoardWriter> StartHtml(const ExportHeading& heading, std::string& out);

// The extra fields' keys of these boards, in the order the first board that has each names
// them: the columns a csv gives them.
std::vector<std::string> ExtraKeysOf(std::span<const Board> boards);
// A key of this board not yet among keys is added at their end.
void AddExtraKeys(std::vector<std::string>& keys, const Board& board);
// The list's whole file in that format.
std::string ExportList(StartExport start, const ExportedList& list);

std::string ExportSyncterm(const ExportedList& list);
std::string ExportCsv(const ExportedList& list);
std::string ExportJson(const ExportedList& list);
std::string ExportHtml(const ExportedList& list);
