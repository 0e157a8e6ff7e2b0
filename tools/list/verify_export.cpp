// Each exported board looked up in SKARNV.CHK by its address key.
#include "tools/list/verify_export.h"

#include "app/net_address.h"

// Fields are appended at each call, so a list goes through here once.
void AddCheckResults(ExportedList& list, const BoardChecks& checks) {
  for (Board& board : list.boards) AddCheckResults(board, checks);
}

void AddCheckResults(Board& board, const BoardChecks& checks) {
  if (checks.empty() || board.kind == BoardKind::Phone || board.kind == BoardKind::Other) return;
  const auto found = checks.find(board.addressKey);
  // A check without a last try adds nothing, just like a missing one.
  if (found == checks.end() || !found->second.lastTried) return;
  const BoardCheck& check = found->second;
  board.extra.push_back({"last_tried", UtcTimeText(check.lastTried->SecondsSinceEpoch())});
  if (check.lastReached)
    board.extra.push_back({"last_reached", UtcTimeText(check.lastReached->SecondsSinceEpoch())});
  // Written even when 0, which tells a board that answered from one never tried.
  board.extra.push_back({"failures", std::to_string(check.failures), true});
}
