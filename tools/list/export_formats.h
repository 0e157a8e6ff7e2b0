// The four export formats, each a pure function from the board views to the file's bytes.
#pragma once

#include <string>

#include "tools/list/export_board.h"

// SyncTERM's dialling directory (syncterm.lst): an ini section per board. Its texts are in
// the door's own code page 437, the character set SyncTERM draws its directory in.
std::string ExportSyncterm(const ExportedList& list);
// RFC 4180: a header row, CR LF line ends, a field quoted when it holds a comma, a quote or
// a line end. UTF-8.
std::string ExportCsv(const ExportedList& list);
// One object: version, bbs, exported, boards (docs/board-list.schema.json). UTF-8.
std::string ExportJson(const ExportedList& list);
// One static page: no script and nothing fetched from anywhere. UTF-8.
std::string ExportHtml(const ExportedList& list);
