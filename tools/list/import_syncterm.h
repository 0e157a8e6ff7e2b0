// Boards from a SyncTERM dialling directory (syncterm.lst), the list many BBS terminals
// read and write: one [section] per board, its name, with Address, Port, ConnectionType and
// Comment among its keys. Sections and keys in any letter case; other keys are ignored.
// SyncTERM keeps its texts in code page 437 (this tool's export does too): a file that is not
// UTF-8 throughout is read as code page 437.
#pragma once

#include <string_view>

#include "tools/list/import_source.h"

SourceList ReadSynctermBoards(std::string_view bytes);
