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
#include "tools/list/key_filter.h"

namespace {

// What a board of the file brings beside its fields as the entry will hold them.
struct Prepared {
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

// text: room used again for every field of the file.
void Field(Str255& into, std::vector<std::string>& notes, std::string_view field,
           std::string_view utf8, std::size_t limit, FieldText& text) {
  ImportFieldText(utf8, limit, text);
  if (text.cut || text.controls || text.unmapped || text.malformed)
    Note(notes, field, text, std::to_string(limit) + " characters");
  into.Assign(text.bytes);
}

void Prepare(const SourceBoard& board, EntryRecord& record, Prepared& out, FieldText& text) {
  Field(record.Answer1, out.notes, "name", board.name, NameLength, text);
  record.EntryPhone = board.phone;
  if (board.speed) {
    out.speed = true;
    Field(record.Answer2, out.notes, "speed", *board.speed, SpeedLength, text);
  }
  if (board.about) {
    out.about = true;
    Str255 EntryRecord::*lines[] = {&EntryRecord::Answer3, &EntryRecord::Answer4,
                                    &EntryRecord::Answer5};
    constexpr std::string_view names[] = {"about line 1", "about line 2", "about line 3"};
    for (std::size_t i = 0; i < 3; ++i)
      Field(record.*lines[i], out.notes, names[i], (*board.about)[i], AboutLength, text);
  } else if (board.comment) {
    out.about = true;
    ImportFieldText(*board.comment, CommentLimit, text);
    out.comment = text.bytes;
    const std::array<std::string, 3> lines = WrapAboutLines(text.bytes, text.cut);
    record.Answer3 = lines[0];
    record.Answer4 = lines[1];
    record.Answer5 = lines[2];
    Note(out.notes, "about lines", text, "three lines of " + std::to_string(AboutLength));
  }
}

// The text in out with ASCII letters in lower case.
void AssignLower(std::string& out, std::string_view text) {
  out.assign(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// A name is matched without blanks at its ends, ASCII letters in lower case.
std::string NameKey(std::string_view bytes) {
  std::string key;
  AssignLower(key, TrimBlanks(bytes));
  return key;
}

// As the door stores it the owner has no trailing blanks; an entry written elsewhere may.
bool OwnedBy(std::string_view entryOwner, std::string_view owner) {
  while (!entryOwner.empty() && entryOwner.back() == ' ') entryOwner.remove_suffix(1);
  return entryOwner == owner;
}

std::string Shown(const Str255& bytes) {
  std::string out;
  out.reserve(bytes.Length());
  for (std::uint8_t byte : bytes.View()) {
    if (byte >= 0x20 && byte < 0x7F)
      out += static_cast<char>(byte);  // a printable ASCII byte is its own glyph
    else
      AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

// Where a board of the file goes.
struct Target {
  enum class Kind : std::uint8_t { Open, Skip, Existing, New } kind = Kind::Open;
  std::size_t index = 0;  // the existing entry, from 0
  std::string why;        // a skip's reason
};

// The entries of the list of each key a board of the file has, in the list's order.
// Its keys are views of the file's keys, which outlive the matcher.
using KeyIndex = std::unordered_map<std::string_view, std::vector<std::size_t>>;

class Matcher {
 public:
  // The list is read once; only its entries that have an address or a name of the file's
  // boards are kept. Most entries have neither, and are passed by a probe of a filter each.
  Matcher(const ListedEntries& listed, std::span<const std::string> addressKeys,
          std::span<const std::string> nameKeys, std::string_view owner)
      : hosts_(addressKeys.size()), names_(nameKeys.size()) {
    byAddress_.reserve(addressKeys.size());
    byName_.reserve(nameKeys.size());
    fileLines_.reserve(addressKeys.size());
    for (const std::string& key : addressKeys) {
      if (key.empty()) continue;
      byAddress_.try_emplace(key);
      // A net key's host is in lower case; a phone number's key has none.
      if (const std::string_view host = StoredAddressHost(key); !host.empty()) hosts_.Add(host);
    }
    for (const std::string& key : nameKeys) {
      if (key.empty()) continue;
      byName_.try_emplace(key);
      names_.Add(key);
    }
    std::string key;  // reused: no entry costs an allocation of its own
    std::size_t index = 0;
    const auto keep = [&](KeyIndex& entries, std::string_view entryOwner) {
      const auto found = entries.find(key);
      if (found == entries.end()) return;
      found->second.push_back(index);
      kept_.try_emplace(index, Kept{OwnedBy(entryOwner, owner)});
    };
    listed.forEach([&](std::string_view entryOwner, std::string_view name, std::string_view phone) {
      // A phone number's key is made whole: it is short, and there is no host to probe.
      const std::string_view host = StoredAddressHost(phone);
      if (host.empty() || hosts_.MayHold(host)) {
        key.clear();
        AppendBoardAddressKey(key, phone);
        if (!key.empty()) keep(byAddress_, entryOwner);
      }
      const std::string_view trimmed = TrimBlanks(name);
      if (!trimmed.empty() && names_.MayHold(trimmed)) {
        AssignLower(key, trimmed);
        keep(byName_, entryOwner);
      }
      ++index;
    });
  }

  // First pass: the board's address, against the list and the file's boards before it.
  void ByAddress(Target& target, int line, const std::string& key) {
    if (const auto seen = fileLines_.find(key); seen != fileLines_.end()) {
      target = {Target::Kind::Skip, 0, "the same address as line " + std::to_string(seen->second)};
      return;
    }
    fileLines_.emplace(key, line);
    const std::vector<std::size_t>& entries = Of(byAddress_, key);
    if (!entries.empty()) Choose(target, line, entries, "address");
  }

  // Second pass: a board whose address the list does not have may be an entry of that name,
  // if no board of the file is at that entry by address.
  void ByName(Target& target, int line, const std::string& key) {
    std::vector<std::size_t> open;
    for (std::size_t i : Of(byName_, key))
      if (kept_.at(i).claimedBy == 0) open.push_back(i);
    if (!open.empty()) Choose(target, line, open, "name");
  }

 private:
  struct Kept {
    bool owned = false;  // its owner is the import's
    int claimedBy = 0;   // the file's line that took it; 0 for none
  };

  static const std::vector<std::size_t>& Of(const KeyIndex& index, std::string_view key) {
    static const std::vector<std::size_t> None;
    const auto found = index.find(key);
    return found == index.end() ? None : found->second;
  }

  // The first entry the import owns among those of the board's address or name; only
  // callers' entries: the board is listed already, and the import leaves it to them.
  void Choose(Target& target, int line, const std::vector<std::size_t>& entries,
              std::string_view by) {
    for (std::size_t i : entries) {
      Kept& entry = kept_.at(i);
      if (entry.owned && entry.claimedBy == 0) {
        entry.claimedBy = line;
        target = {Target::Kind::Existing, i, {}};
        return;
      }
    }
    for (std::size_t i : entries) {
      if (!kept_.at(i).owned) {
        target = {Target::Kind::Skip, 0,
                  "entry " + std::to_string(i + 1) + " of the same " + std::string(by) +
                      " was added by a caller"};
        return;
      }
    }
  }

  KeyFilter hosts_, names_;  // the hosts of the file's net addresses, and its names
  KeyIndex byAddress_, byName_;
  std::unordered_map<std::size_t, Kept> kept_;  // the entries of either index
  // Each address of the file at its first line.
  std::unordered_map<std::string_view, int> fileLines_;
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

ImportPlan PlanImport(const ListedEntries& listed, std::span<const SourceBoard> boards,
                      std::string_view owner) {
  std::vector<Prepared> prepared;
  // The boards' fields, OwnerName not yet set; those added become the plan's new entries
  // where they are, without a copy of each.
  std::vector<EntryRecord> records(boards.size());
  std::vector<Target> targets(boards.size());
  std::vector<std::string> addressKeys(boards.size()), nameKeys(boards.size());
  prepared.reserve(boards.size());
  FieldText text;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    Prepare(boards[i], records[i], prepared.emplace_back(), text);
    if (TrimBlanks(records[i].Answer1.View()).empty()) {
      targets[i] = {Target::Kind::Skip, 0, "no name"};
    } else if (!boards[i].problem.empty()) {
      targets[i] = {Target::Kind::Skip, 0, boards[i].problem};
    } else {
      addressKeys[i] = BoardAddressKey(boards[i].phone);
      nameKeys[i] = NameKey(records[i].Answer1.View());
    }
  }
  Matcher matcher(listed, addressKeys, nameKeys, owner);
  for (std::size_t i = 0; i < boards.size(); ++i)
    if (targets[i].kind == Target::Kind::Open)
      matcher.ByAddress(targets[i], boards[i].line, addressKeys[i]);
  for (std::size_t i = 0; i < boards.size(); ++i)
    if (targets[i].kind == Target::Kind::Open)
      matcher.ByName(targets[i], boards[i].line, nameKeys[i]);

  ImportPlan plan;
  plan.steps.reserve(boards.size());
  std::size_t added = 0;  // records[0, added) are the new entries so far
  for (std::size_t i = 0; i < boards.size(); ++i) {
    Prepared& board = prepared[i];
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
    if (target.kind != Target::Kind::Existing) {
      // A new entry is the board's fields as they are, with the import's owner, moved down
      // over the boards before it that are not added (each read before it is overwritten).
      if (added != i) records[added] = records[i];
      EntryRecord& record = records[added++];
      record.OwnerName = Str255(owner);
      step.notes = std::move(board.notes);
      step.name = Shown(record.Answer1);
      step.address = record.EntryPhone.String();
      step.entry = static_cast<std::int32_t>(listed.count + added);
      step.action = PlanAction::Added;
      ++plan.added;
      plan.steps.push_back(std::move(step));
      continue;
    }
    const EntryRecord before = listed.entryAt(target.index);
    EntryRecord record = before;
    record.Answer1 = records[i].Answer1;
    record.EntryPhone = records[i].EntryPhone;
    if (board.speed) record.Answer2 = records[i].Answer2;
    // A comment that is the entry's about lines joined keeps them as they are broken.
    const bool sameComment = board.comment && *board.comment == JoinedAbout(before);
    if (board.about && !sameComment) {
      record.Answer3 = records[i].Answer3;
      record.Answer4 = records[i].Answer4;
      record.Answer5 = records[i].Answer5;
    }
    step.notes = std::move(board.notes);
    step.name = Shown(record.Answer1);
    step.address = record.EntryPhone.String();
    step.entry = static_cast<std::int32_t>(target.index + 1);
    step.detail = Changed(before, record);
    step.action = step.detail.empty() ? PlanAction::Unchanged : PlanAction::Updated;
    ++(step.detail.empty() ? plan.unchanged : plan.updated);
    if (!step.detail.empty()) plan.replaced.push_back({step.entry, record});
    plan.steps.push_back(std::move(step));
  }
  std::sort(plan.replaced.begin(), plan.replaced.end(),
            [](const NumberedEntry& a, const NumberedEntry& b) { return a.number < b.number; });
  records.resize(added);
  plan.appended = std::move(records);
  plan.listSize = listed.count + plan.appended.size();
  return plan;
}

ImportPlan PlanImport(std::span<const EntryRecord> current, std::span<const SourceBoard> boards,
                      std::string_view owner) {
  const ListedEntries listed{.count = current.size(),
                             .forEach =
                                 [&](const ListedFields& visit) {
                                   for (const EntryRecord& entry : current)
                                     visit(entry.OwnerName.View(), entry.Answer1.View(),
                                           entry.EntryPhone.View());
                                 },
                             .entryAt = [&](std::size_t index) { return current[index]; }};
  return PlanImport(listed, boards, owner);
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
