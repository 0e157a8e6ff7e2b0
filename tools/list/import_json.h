// Boards from this tool's own json export: one object with "version", "bbs", "exported" and
// "boards", an array of one object per board. The document must be strict JSON (RFC 8259).
#pragma once

#include <string_view>

#include "tools/list/import_source.h"

SourceList ReadJsonBoards(std::string_view bytes);
