// Boards from a SyncTERM dialling directory (syncterm.lst), the list many BBS terminals
// read and write: one [section] per board, its name, with Address, Port, ConnectionType and
// Comment among its keys. Sections and keys in any letter case; other keys are ignored.
#pragma once

#include <string_view>

#include "tools/list/import_source.h"

SourceList ReadSynctermBoards(std::string_view bytes);

// The one Comment of a dialling directory entry as the three about lines: split where the
// export joined them, else wrapped at word ends. What does not fit stays in the last line,
// to be cut there.
std::array<std::string, 3> AboutLinesOfComment(std::string_view comment);
