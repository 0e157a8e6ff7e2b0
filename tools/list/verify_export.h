// The board checks' results carried by every export: further fields of each net board that
// has been tried. No state.
#pragma once

#include "app/board_checks.h"
#include "tools/list/export_board.h"

// last_tried and last_reached (UTC, as the export's own time; absent for a moment that never
// was) and failures (the tries in a row that failed, 0 for a board that answered the last).
void AddCheckResults(ExportedList& list, const BoardChecks& checks);
void AddCheckResults(Board& board, const BoardChecks& checks);
