// What an import does to the list, worked out before anything is written: each board of the
// file matched to the entry it is (by its address, else by its name), then added, updated,
// left unchanged or skipped with the reason. Pure: entries and boards in, the plan out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry_file.h"
#include "tools/list/import_source.h"

enum class PlanAction : std::uint8_t { Added, Updated, Unchanged, Skipped };

struct PlanStep {
  int line = 0;  // the board's line in the file
  PlanAction action = PlanAction::Skipped;
  std::string name;                // UTF-8, for the plan's line
  std::string address;             // the phone field as stored, or empty
  std::int32_t entry = 0;          // the entry's number in the list after the import; 0 for a skip
  std::string detail;              // why it is skipped, or which fields an update changes
  std::vector<std::string> notes;  // what of the file's text could not be stored as it was
};

struct ImportPlan {
  std::vector<PlanStep> steps;          // one per board, in the file's order
  std::vector<NumberedEntry> replaced;  // the entries updated, numbers ascending
  std::vector<EntryRecord> appended;    // the boards added, in the file's order
  std::size_t listSize = 0;             // how many entries the list holds after the import
  std::int32_t added = 0, updated = 0, unchanged = 0, skipped = 0;
  bool Changes() const { return added > 0 || updated > 0; }
  bool TooMany() const { return listSize > static_cast<std::size_t>(MaxEntries); }
};

// The list as the plan reads it: how many entries, each entry's owner, name and phone field
// (code page 437) in turn, and an entry whole by its index from 0, asked for only where a
// board is matched to it. A full list is matched without being held whole.
using ListedFields =
    std::function<void(std::string_view owner, std::string_view name, std::string_view phone)>;
struct ListedEntries {
  std::size_t count = 0;
  std::function<void(const ListedFields& visit)> forEach;
  std::function<EntryRecord(std::size_t index)> entryAt;
};

// owner: the import's owner name in code page 437. Only entries of that owner are updated;
// an entry of anyone else was added by a caller and is never changed. No entry is removed.
ImportPlan PlanImport(const ListedEntries& listed, std::span<const SourceBoard> boards,
                      std::string_view owner);
// The same over a list held whole, and that list as the plan leaves it.
ImportPlan PlanImport(std::span<const EntryRecord> current, std::span<const SourceBoard> boards,
                      std::string_view owner);
std::vector<EntryRecord> PlannedList(std::span<const EntryRecord> current, const ImportPlan& plan);

// The plan as text for the sysop (UTF-8): one line per board, then a line of totals.
std::string PlanText(const ImportPlan& plan);
