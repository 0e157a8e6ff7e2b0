// What every import reader's fuzz target checks of a file of any bytes: the boards come in
// the file's order with real line numbers and storable addresses (or a reason), and the plan
// made of them over a small list leaves every caller's entry as it was, removes nothing and
// stores only field texts of the door's lengths without control bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/list/import_plan.h"
#include "tools/list/import_text.h"

namespace fuzzimport {

inline void Require(bool ok) {
  if (!ok) std::abort();
}

inline bool Printable(const Str255& text, std::size_t limit) {
  if (text.Length() > limit) return false;
  for (std::uint8_t byte : text.View())
    if (byte < 0x20 || byte == 0x7F) return false;
  return true;
}

inline void Check(const SourceList& list, std::size_t size) {
  if (list.error) {
    Require(list.boards.empty() && list.error->line >= 1 && !list.error->message.empty());
    return;
  }
  int last = 0;
  for (const SourceBoard& board : list.boards) {
    Require(board.line >= last && board.line >= 1 &&
            static_cast<std::size_t>(board.line) <= size + 1);
    last = board.line;
    Require(board.phone.empty() != board.problem.empty());
    if (board.problem.empty()) Require(!BoardAddressKey(board.phone).empty());
  }

  const std::vector<EntryRecord> current = {
      {"Sysop", "Owned", "telnet://owned.example.net:23", "", "", "", ""},
      {"Caller", "Caller's", "telnet://callers.example.net:23", "300", "a", "b", "c"},
  };
  const ImportPlan plan = PlanImport(current, list.boards, "Sysop");
  Require(plan.steps.size() == list.boards.size());
  const std::vector<EntryRecord> after = PlannedList(current, plan);
  Require(after.size() == plan.listSize && after.size() >= current.size());
  Require(after[1] == current[1]);
  Require(plan.added + plan.updated + plan.unchanged + plan.skipped ==
          static_cast<std::int32_t>(plan.steps.size()));
  for (std::size_t i = current.size(); i < after.size(); ++i) {
    const EntryRecord& entry = after[i];
    Require(Printable(entry.Answer1, NameLength) && !entry.Answer1.Empty());
    Require(Printable(entry.Answer2, SpeedLength));
    Require(Printable(entry.Answer3, AboutLength) && Printable(entry.Answer4, AboutLength) &&
            Printable(entry.Answer5, AboutLength));
    Require(!BoardAddressKey(entry.EntryPhone.View()).empty());
  }
  Require(!PlanText(plan).empty());
}

}  // namespace fuzzimport
