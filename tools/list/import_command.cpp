// The import subcommand over the readers and the plan: the file read whole, the plan printed
// for the sysop, and with --apply written under the registry lock.
#include "tools/list/import_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/entry_rewrite.h"
#include "tools/list/board_list.h"
#include "tools/list/import_csv.h"
#include "tools/list/import_json.h"
#include "tools/list/import_plan.h"
#include "tools/list/import_syncterm.h"

namespace {

using Reader = SourceList (*)(std::string_view bytes);

struct Format {
  std::string_view name;
  Reader read;
};

constexpr Format Formats[] = {
    {"csv", ReadCsvBoards},
    {"syncterm", ReadSynctermBoards},
    {"json", ReadJsonBoards},
};

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string TooManyMessage(const ImportPlan& plan) {
  return "the list would hold " + std::to_string(plan.listSize) + " entries, more than " +
         std::to_string(MaxEntries) + "; nothing changed";
}

// Records read at once while the list is indexed.
constexpr std::int64_t IndexBlockRecords = 512;

// Field i of a record read as bytes: its length byte, then its text. Only the three fields
// matching needs are taken from each record, without decoding the rest.
std::string_view FieldText(std::span<const std::uint8_t> record, std::size_t field) {
  const std::size_t at = field * EntryFieldSize;
  return {reinterpret_cast<const char*>(record.data() + at + 1), record[at]};
}

// Each whole record of a block, by the fields the plan matches on.
void VisitRecords(std::span<const std::uint8_t> block, const ListedFields& visit) {
  for (std::size_t at = 0; at + EntryRecordSize <= block.size(); at += EntryRecordSize) {
    const auto record = block.subspan(at, EntryRecordSize);
    // OwnerName, Answer1 (the name) and EntryPhone are fields 0, 1 and 2.
    visit(FieldText(record, 0), FieldText(record, 1), FieldText(record, 2));
  }
}

void CheckListed(std::int64_t records) {
  // Entries past the 32767th are none the door shows, but they are the sysop's.
  if (records > MaxEntries)
    ListFail(std::string(EntryFileName) + " holds " + std::to_string(records) +
             " entries, more than " + std::to_string(MaxEntries) + "; nothing changed");
}

// The plan made from SKARNV.DAT as it is now, read in blocks: a full list is matched without
// being held whole, and only the entries boards are matched to are read again in full.
ImportPlan PlanFromRegistry(std::span<const SourceBoard> boards, std::string_view owner) {
  EntryReader file;
  std::int64_t records = 0;
  if (file.Open()) records = file.WholeRecords();
  CheckListed(records);
  const ListedEntries listed{
      .count = static_cast<std::size_t>(records),
      .forEach =
          [&](const ListedFields& visit) {
            std::vector<std::uint8_t> block(static_cast<std::size_t>(IndexBlockRecords) *
                                            EntryRecordSize);
            for (std::int64_t at = 0; at < records; at += IndexBlockRecords) {
              const auto count =
                  static_cast<std::size_t>(std::min(IndexBlockRecords, records - at));
              const std::span<std::uint8_t> part(block.data(), count * EntryRecordSize);
              file.ReadRecords(at, part);
              VisitRecords(part, visit);
            }
          },
      .entryAt =
          [&](std::size_t index) { return file.Read(static_cast<std::int32_t>(index + 1)); }};
  ImportPlan plan = PlanImport(listed, boards, owner);
  file.Close();
  return plan;
}

// The same plan made while the rewrite copies the registry, from the very bytes it copies.
ImportPlan PlanWhileCopying(EntryRewrite& rewrite, std::span<const SourceBoard> boards,
                            std::string_view owner) {
  CheckListed(rewrite.Records());
  const ListedEntries listed{
      .count = static_cast<std::size_t>(rewrite.Records()),
      .forEach =
          [&](const ListedFields& visit) {
            rewrite.CopyAll(
                [&](std::span<const std::uint8_t> block) { VisitRecords(block, visit); });
          },
      .entryAt = [&](std::size_t index) { return rewrite.Read(static_cast<std::int64_t>(index)); }};
  return PlanImport(listed, boards, owner);
}

}  // namespace

int RunImport(std::span<const std::string> arguments) {
  const ListCommand command = ParseCommand(arguments, {}, {"apply"});
  if (command.words.size() != 2)
    UsageFail("import takes a format and a file: " + std::string(ImportSynopsis));
  Reader read = nullptr;
  for (const Format& format : Formats)
    if (format.name == command.words[0]) read = format.read;
  if (read == nullptr)
    UsageFail("unknown import format " + command.words[0] + " (csv, syncterm or json)");
  const std::string& given = command.words[1];

  OpenDataDirectory(command);
  const std::optional<std::string> bytes = ReadSmallFile(GivenPath(given));
  if (!bytes) ListFail("cannot read " + given + ": no such file");
  const SourceList source = read(*bytes);
  if (source.error)
    ListFail(given + ":" + std::to_string(source.error->line) + ": " + source.error->message +
             "; nothing changed");
  const std::string_view owner = BoardList.importOwner.View();

  if (!command.Flag("apply")) {
    const ImportPlan plan = PlanFromRegistry(source.boards, owner);
    Print(PlanText(plan));
    if (plan.TooMany()) ListFail(TooManyMessage(plan));
    Print(plan.Changes() ? "A dry run: nothing changed; --apply makes these changes.\n"
                         : "Nothing to change.\n");
    return 0;
  }

  // The plan is made again under the lock from the entries as they are then, so that what
  // nodes added a moment ago is matched and kept, and written in one rewrite that copies the
  // other entries as they are; it is printed once the lock is let go. The entries are read
  // once, for the plan and the copy together.
  std::optional<ImportPlan> plan;
  try {
    EntryLock lock;
    EntryRewrite rewrite(lock);
    plan = PlanWhileCopying(rewrite, source.boards, owner);
    if (!plan->TooMany() && plan->Changes() && !rewrite.Finish(plan->replaced, plan->appended))
      ListFail("the registry is full; nothing changed");
  } catch (...) {
    if (plan) Print(PlanText(*plan));
    throw;
  }
  Print(PlanText(*plan));
  if (plan->TooMany()) ListFail(TooManyMessage(*plan));
  Print(plan->Changes() ? "Done: " + std::to_string(plan->added) + " added and " +
                              std::to_string(plan->updated) + " updated in one rewrite of " +
                              std::string(EntryFileName) + ".\n"
                        : "Nothing to change: " + std::string(EntryFileName) + " is as it was.\n");
  return 0;
}
