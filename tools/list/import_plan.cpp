// Matching an import file's boards to the list, and the plan's text; see import_plan.h.
// Addresses are matched first, for every board of the file, so that a name match never takes
// an entry that another board of the file is at by its address.
#include "tools/list/import_plan.h"

#include <array>
#include <map>
#include <optional>

#include "platform/linux/cp437.h"
#include "tools/list/import_text.h"

namespace {

// A board of the file with its fields as the entry will hold them.
struct Prepared {
  EntryRecord record;  // OwnerName not yet set
  bool speed = false, about = false;  // the file carries these fields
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
      out.record.*lines[i] = Field(out.notes, "about line " + std::to_string(i + 1),
                                   (*board.about)[i], AboutLength);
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

class Matcher {
 public:
  Matcher(std::span<const EntryRecord> current, std::string_view owner)
      : current_(current), owner_(owner), claimedBy_(current.size(), 0) {
    for (std::size_t i = 0; i < current.size(); ++i) {
      const std::string key = BoardAddressKey(current[i].EntryPhone.View());
      if (!key.empty()) byAddress_[key].push_back(i);
      byName_[NameKey(current[i].Answer1.View())].push_back(i);
    }
  }

  // First pass: the board's address, against the list and the file's boards before it.
  void ByAddress(Target& target, int line, const std::string& key) {
    if (const auto seen = fileLines_.find(key); seen != fileLines_.end()) {
      target = {Target::Kind::Skip, 0, "the same address as line " + std::to_string(seen->second)};
      return;
    }
    fileLines_[key] = line;
    if (const auto found = byAddress_.find(key); found != byAddress_.end())
      Choose(target, line, found->second, "address");
  }

  // Second pass: a board whose address the list does not have may be an entry of that name,
  // if no board of the file is at that entry by address.
  void ByName(Target& target, int line, const Str255& name) {
    const auto found = byName_.find(NameKey(name.View()));
    if (found == byName_.end()) return;
    std::vector<std::size_t> open;
    for (std::size_t i : found->second)
      if (claimedBy_[i] == 0) open.push_back(i);
    if (!open.empty()) Choose(target, line, open, "name");
  }

  // As the door stores it the owner has no trailing blanks; an entry written elsewhere may.
  bool Owned(std::size_t index) const { return TrimRight(current_[index].OwnerName).View() == owner_; }

 private:
  // The first entry the import owns among those of the board's address or name; only
  // callers' entries: the board is listed already, and the import leaves it to them.
  void Choose(Target& target, int line, const std::vector<std::size_t>& entries,
              std::string_view by) {
    for (std::size_t i : entries) {
      if (Owned(i) && claimedBy_[i] == 0) {
        claimedBy_[i] = line;
        target = {Target::Kind::Existing, i, {}};
        return;
      }
    }
    for (std::size_t i : entries) {
      if (!Owned(i)) {
        target = {Target::Kind::Skip, 0,
                  "entry " + std::to_string(i + 1) + " of the same " + std::string(by) +
                      " was added by a caller"};
        return;
      }
    }
  }

  std::span<const EntryRecord> current_;
  std::string_view owner_;
  std::vector<int> claimedBy_;  // the file's line that took each entry; 0 for none
  std::map<std::string, std::vector<std::size_t>> byAddress_, byName_;
  std::map<std::string, int> fileLines_;  // each address of the file at its first line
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

ImportPlan PlanImport(std::span<const EntryRecord> current, std::span<const SourceBoard> boards,
                      std::string_view owner) {
  std::vector<Prepared> prepared;
  std::vector<Target> targets(boards.size());
  prepared.reserve(boards.size());
  Matcher matcher(current, owner);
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
  plan.entries.assign(current.begin(), current.end());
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
    EntryRecord record;
    if (target.kind == Target::Kind::Existing) {
      record = plan.entries[target.index];
      step.entry = static_cast<std::int32_t>(target.index + 1);
    } else {
      record.OwnerName = Str255(owner);
    }
    record.Answer1 = board.record.Answer1;
    record.EntryPhone = board.record.EntryPhone;
    if (board.speed) record.Answer2 = board.record.Answer2;
    // A comment that is the entry's about lines joined keeps them as they are broken.
    const bool sameComment = board.comment && target.kind == Target::Kind::Existing &&
                             *board.comment == JoinedAbout(record);
    if (board.about && !sameComment) {
      record.Answer3 = board.record.Answer3;
      record.Answer4 = board.record.Answer4;
      record.Answer5 = board.record.Answer5;
    }
    step.notes = board.notes;
    step.name = Shown(record.Answer1);
    step.address = record.EntryPhone.String();
    if (target.kind == Target::Kind::Existing) {
      step.detail = Changed(plan.entries[target.index], record);
      step.action = step.detail.empty() ? PlanAction::Unchanged : PlanAction::Updated;
      ++(step.detail.empty() ? plan.unchanged : plan.updated);
      plan.entries[target.index] = record;
    } else {
      plan.entries.push_back(record);
      step.entry = static_cast<std::int32_t>(plan.entries.size());
      step.action = PlanAction::Added;
      ++plan.added;
    }
    plan.steps.push_back(std::move(step));
  }
  return plan;
}

std::string PlanText(const ImportPlan& plan) {
  std::string out;
  for (const PlanStep& step : plan.steps) {
    out += "line " + std::to_string(step.line) + ": ";
    switch (step.action) {
      case PlanAction::Added: out += "added entry "; break;
      case PlanAction::Updated: out += "updated entry "; break;
      case PlanAction::Unchanged: out += "unchanged entry "; break;
      case PlanAction::Skipped: out += "skipped"; break;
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
         " skipped; the list holds " + std::to_string(plan.entries.size()) + " entries after the import\n";
  return out;
}
