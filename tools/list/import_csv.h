// Boards from a CSV file (RFC 4180, a header row first): the telnet BBS guide's bbslist.csv
// and this tool's own csv export. Columns are found by their header names, in any letter
// case; columns it does not know are ignored.
#pragma once

#include <string_view>

#include "tools/list/import_source.h"

SourceList ReadCsvBoards(std::string_view bytes);
