// Matching an import file's boards to the list, and the plan's text; see import_plan.h.
// Addresses are matched first, for every board of the file, so that a name match never takes
// an entry that another board of the file is at by its address.
#include "tools/list/import_plan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "platform/linux/vt/cp437.h"
#include "tools/list/import_text.h"

namespace {

// A board of the file with its fields as the entry will hold them.
struct Prepared {
  EntryRecord record;                  // OwnerName not yet set
  bool speed = false, about = false;   // the file carries these fields
  std::optional<std::string> comment;  // the about lines as one text, in code page 437
  std::vector<std::string> notes;
};

// The longest comment taken: three full about lines and the blanks between them, and more,
// so that a longer one is seen to be cut.
constexpr std::size_t CommentLimit = 3 * AboutLength + 3;

// One text over the three about lines, broken at blanks; what does not fit is cut.
std::array<std::string, 3> WrapAboutLines(std::string_view text, bool& cut) {
  std::array<std::string, 3> lines;
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!lines[line].empty() && lines[line].size() + 1 + word.size() > AboutLength && line < 2)
      ++line;
    if (!lines[line].empty()) lines[line] += ' ';
    lines[line] += word;
  }
  for (std::string& each : lines) {
    if (each.size() <= AboutLength) continue;
    cut = true;
    each.resize(AboutLength);
    while (!each.empty() && each.back() == ' ') each.pop_back();
  }
  return lines;
}

// The about lines as a dialling directory's Comment holds them: the lines that are not
// empty, joined by one blank.
std::string JoinedAbout(const EntryRecord& entry) {
  std::string out;
  for (const Str255* line : {&entry.Answer3, &entry.Answer4, &entry.Answer5}) {
    const std::string_view text = TrimBlanks(line->View());
    if (text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

void Note(std::vector<std::string>& notes, std::string_view field, const FieldText& text,
          std::string_view limit) {
  std::string what;
  const auto add = [&](std::string_view part) {
    what += what.empty() ? "" : ", ";
    what += part;
  };
  if (text.cut) add("cut to " + std::string(limit));
  if (text.controls) add("control characters left out");
  if (text.unmapped) add("characters without a PC glyph as '?'");
  if (text.malformed) add("bytes that are not UTF-8 as '?'");
  if (!what.empty()) notes.push_back(std::string(field) + ": " + what);
}

Str255 Field(std::vector<std::string>& notes, std::string_view field, std::string_view utf8,
             std::size_t limit) {
  const FieldText text = ImportFieldText(utf8, limit);
  Note(notes, field, text, std::to_string(limit) + " characters");
  return Str255(text.bytes);
}

Prepared Prepare(const SourceBoard& board) {
  Prepared out;
  out.record.Answer1 = Field(out.notes, "name", board.name, NameLength);
  out.record.EntryPhone = board.phone;
  if (board.speed) {
    out.speed = true;
    out.record.Answer2 = Field(out.notes, "speed", *board.speed, SpeedLength);
  }
  if (board.about) {
    out.about = true;
    Str255 EntryRecord::*lines[] = {&EntryRecord::Answer3, &EntryRecord::Answer4,
                                    &EntryRecord::Answer5};
    for (std::size_t i = 0; i < 3; ++i)
      out.record.*lines[i] =
          Field(out.notes, "about line " + std::to_string(i + 1), (*board.about)[i], AboutLength);
  } else if (board.comment) {
    out.about = true;
    FieldText text = ImportFieldText(*board.comment, CommentLimit);
    out.comment = text.bytes;
    const std::array<std::string, 3> lines = WrapAboutLines(text.bytes, text.cut);
    out.record.Answer3 = lines[0];
    out.record.Answer4 = lines[1];
    out.record.Answer5 = lines[2];
    Note(out.notes, "about lines", text, "three lines of " + std::to_string(AboutLength));
  }
  return out;
}

std::string NameKey(std::string_view bytes) { return LowerAscii(TrimBlanks(bytes)); }

std::string Shown(const Str255& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes.View()) AppendUtf8(out, Cp437Glyph(byte));
  return out;
}

// Where a board of the file goes.
struct Target {
  enum class Kind : std::uint8_t { Open, Skip, Existing, New } kind = Kind::Open;
  std::size_t index = 0;  // the existing entry, from 0
  std::string why;        // a skip's reason
};

// The list's entries by one key, sorted once: the entries of a key in the list's order.
class KeyIndex {
 public:
  template <typename KeyOf>
  KeyIndex(std::span<const ListedBoard> listed, KeyOf keyOf) {
    sorted_.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
      if (const std::string_view key = keyOf(listed[i]); !key.empty()) sorted_.emplace_back(key, i);
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<std::size_t> Of(std::string_view key) const {
    const auto [from, to] = std::equal_range(
        sorted_.begin(), sorted_.end(), std::pair<std::string_view, std::size_t>(key, 0),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> entries;
    for (auto at = from; at != to; ++at) entries.push_back(at->second);
    return entries;
  }

 private:
  std::vector<std::pair<std::string_view, std::size_t>> sorted_;
};

class Matcher {
 public:
  explicit Matcher(std::span<const ListedBoard> listed)
      : listed_(listed),
        claimedBy_(listed.size(), 0),
        byAddress_(listed,
                   [](const ListedBoard& board) -> std::string_view { return board.addressKey; }),
        byName_(listed,
                [](const ListedBoard& board) -> std::string_view { return board.nameKey; }) {}

  // First pass: the board's address, against the list and the file's boards before it.
  void ByAddress(Target& target, int line, const std::string& key) {
    if (const auto seen = fileLines_.find(key); seen != fileLines_.end()) {
      target = {Target::Kind::Skip, 0, "the same address as line " + std::to_string(seen->second)};
      return;
    }
    fileLines_.emplace(key, line);
    const std::vector<std::size_t> entries = byAddress_.Of(key);
    if (!entries.empty()) Choose(target, line, entries, "address");
  }

  // Second pass: a board whose address the list does not have may be an entry of that name,
  // if no board of the file is at that entry by address.
  void ByName(Target& target, int line, const Str255& name) {
    std::vector<std::size_t> open;
    for (std::size_t i : byName_.Of(NameKey(name.View())))
      if (claimedBy_[i] == 0) open.push_back(i);
    if (!open.empty()) Choose(target, line, open, "name");
  }

 private:
  // The first entry the import owns among those of the board's address or name; only
  // callers' entries: the board is listed already, and the import leaves it to them.
  void Choose(Target& target, int line, const std::vector<std::size_t>& entries,
              std::string_view by) {
    for (std::size_t i : entries) {
      if (listed_[i].owned && claimedBy_[i] == 0) {
        claimedBy_[i] = line;
        target = {Target::Kind::Existing, i, {}};
        return;
      }
    }
    for (std::size_t i : entries) {
      if (!listed_[i].owned) {
        target = {Target::Kind::Skip, 0,
                  "entry " + std::to_string(i + 1) + " of the same " + std::string(by) +
                      " was added by a caller"};
        return;
      }
    }
  }

  std::span<const ListedBoard> listed_;
  std::vector<int> claimedBy_;  // the file's line that took each entry; 0 for none
  KeyIndex byAddress_, byName_;
  std::unordered_map<std::string, int> fileLines_;  // each address of the file at its first line
};

std::string Changed(const EntryRecord& before, const EntryRecord& after) {
  std::string out;
  const auto add = [&](bool differs, std::string_view field) {
    if (!differs) return;
    out += out.empty() ? "" : ", ";
    out += field;
  };
  add(before.Answer1 != after.Answer1, "name");
  add(before.EntryPhone != after.EntryPhone, "address");
  add(before.Answer2 != after.Answer2, "speed");
  add(before.Answer3 != after.Answer3 || before.Answer4 != after.Answer4 ||
          before.Answer5 != after.Answer5,
      "about lines");
  return out;
}

}  // namespace

ListedBoard ListedBoardOf(std::string_view entryOwner, std::string_view name,
                          std::string_view phone, std::string_view owner) {
  // As the door stores it the owner has no trailing blanks; an entry written elsewhere may.
  while (!entryOwner.empty() && entryOwner.back() == ' ') entryOwner.remove_suffix(1);
  return {BoardAddressKey(phone), NameKey(name), entryOwner == owner};
}

ImportPlan PlanImport(std::span<const ListedBoard> listed, const ListedEntry& entryAt,
                      std::span<const SourceBoard> boards, std::string_view owner) {
  std::vector<Prepared> prepared;
  std::vector<Target> targets(boards.size());
  prepared.reserve(boards.size());
  Matcher matcher(listed);
  for (std::size_t i = 0; i < boards.size(); ++i) {
    prepared.push_back(Prepare(boards[i]));
    if (TrimBlanks(prepared[i].record.Answer1.View()).empty())
      targets[i] = {Target::Kind::Skip, 0, "no name"};
    else if (!boards[i].problem.empty())
      targets[i] = {Target::Kind::Skip, 0, boards[i].problem};
    else
      matcher.ByAddress(targets[i], boards[i].line, BoardAddressKey(boards[i].phone));
  }
  for (std::size_t i = 0; i < boards.size(); ++i)
    if (targets[i].kind == Target::Kind::Open)
      matcher.ByName(targets[i], boards[i].line, prepared[i].record.Answer1);

  ImportPlan plan;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const Prepared& board = prepared[i];
    const Target& target = targets[i];
    PlanStep step;
    step.line = boards[i].line;
    if (target.kind == Target::Kind::Skip) {
      step.name = ShownFileText(TrimBlanks(boards[i].name));
      step.detail = target.why;
      ++plan.skipped;
      plan.steps.push_back(std::move(step));
      continue;
    }
    const bool existing = target.kind == Target::Kind::Existing;
    const EntryRecord before = existing ? entryAt(target.index) : EntryRecord{};
    EntryRecord record = before;
    if (!existing) record.OwnerName = Str255(owner);
    record.Answer1 = board.record.Answer1;
    record.EntryPhone = board.record.EntryPhone;
    if (board.speed) record.Answer2 = board.record.Answer2;
    // A comment that is the entry's about lines joined keeps them as they are broken.
    const bool sameComment = board.comment && existing && *board.comment == JoinedAbout(before);
    if (board.about && !sameComment) {
      record.Answer3 = board.record.Answer3;
      record.Answer4 = board.record.Answer4;
      record.Answer5 = board.record.Answer5;
    }
    step.notes = board.notes;
    step.name = Shown(record.Answer1);
    step.address = record.EntryPhone.String();
    if (existing) {
      step.entry = static_cast<std::int32_t>(target.index + 1);
      step.detail = Changed(before, record);
      step.action = step.detail.empty() ? PlanAction::Unchanged : PlanAction::Updated;
      ++(step.detail.empty() ? plan.unchanged : plan.updated);
      if (!step.detail.empty()) plan.replaced.push_back({step.entry, record});
    } else {
      plan.appended.push_back(record);
      step.entry = static_cast<std::int32_t>(listed.size() + plan.appended.size());
      step.action = PlanAction::Added;
      ++plan.added;
    }
    plan.steps.push_back(std::move(step));
  }
  std::sort(plan.replaced.begin(), plan.replaced.end(),
            [](const NumberedEntry& a, const NumberedEntry& b) { return a.number < b.number; });
  plan.listSize = listed.size() + plan.appended.size();
  return plan;
}

ImportPlan PlanImport(std::span<const EntryRecord> current, std::span<const SourceBoard> boards,
                      std::string_view owner) {
  std::vector<ListedBoard> listed;
  listed.reserve(current.size());
  for (const EntryRecord& entry : current)
    listed.push_back(ListedBoardOf(entry.OwnerName.View(), entry.Answer1.View(),
                                   entry.EntryPhone.View(), owner));
  return PlanImport(
      listed, [&](std::size_t index) { return current[index]; }, boards, owner);
}

std::vector<EntryRecord> PlannedList(std::span<const EntryRecord> current, const ImportPlan& plan) {
  std::vector<EntryRecord> list(current.begin(), current.end());
  for (const NumberedEntry& change : plan.replaced)
    list[static_cast<std::size_t>(change.number - 1)] = change.entry;
  list.insert(list.end(), plan.appended.begin(), plan.appended.end());
  return list;
}

std::string PlanText(const ImportPlan& plan) {
  std::string out;
  for (const PlanStep& step : plan.steps) {
    out += "line " + std::to_string(step.line) + ": ";
    switch (step.action) {
      case PlanAction::Added:
        out += "added entry ";
        break;
      case PlanAction::Updated:
        out += "updated entry ";
        break;
      case PlanAction::Unchanged:
        out += "unchanged entry ";
        break;
      case PlanAction::Skipped:
        out += "skipped";
        break;
    }
    if (step.action == PlanAction::Skipped) {
      if (!step.name.empty()) out += " \"" + step.name + "\"";
      out += ": " + step.detail;
    } else {
      out += std::to_string(step.entry) + " \"" + step.name + "\" " + step.address;
      if (step.action == PlanAction::Updated) out += " (" + step.detail + ")";
    }
    for (const std::string& note : step.notes) out += "; " + note;
    out += '\n';
  }
  out += std::to_string(plan.added) + " added, " + std::to_string(plan.updated) + " updated, " +
         std::to_string(plan.unchanged) + " unchanged, " + std::to_string(plan.skipped) +
         " skipped; the list holds " + std::to_string(plan.listSize) +
         " entries after the import\n";
  return out;
}
