// The import subcommand over the readers and the plan: the file read whole, the plan printed
// for the sysop, and with --apply written under the registry lock.
#include "tools/list/import_command.h"

#include <cstdio>
#include <optional>
#include <vector>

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
  return "the list would hold " + std::to_string(plan.entries.size()) + " entries, more than " +
         std::to_string(MaxEntries) + "; nothing changed";
}

}  // namespace

int RunImport(std::span<const std::string> arguments) {
  const ListCommand command = ParseCommand(arguments, {}, {"apply"});
  if (command.words.size() != 2) UsageFail("import takes a format and a file: " + std::string(ImportSynopsis));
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
    const ImportPlan plan = PlanImport(ReadBoards(), source.boards, owner);
    Print(PlanText(plan));
    if (plan.TooMany()) ListFail(TooManyMessage(plan));
    Print(plan.Changes() ? "A dry run: nothing changed; --apply makes these changes.\n"
                         : "Nothing to change.\n");
    return 0;
  }

  // The plan is made again under the lock from the entries as they are then, so that what
  // nodes added a moment ago is matched and kept; it is printed once the lock is let go.
  std::optional<ImportPlan> plan;
  try {
    RewriteBoards([&](const std::vector<EntryRecord>& now) -> std::optional<std::vector<EntryRecord>> {
      plan = PlanImport(now, source.boards, owner);
      if (plan->TooMany() || !plan->Changes()) return std::nullopt;
      return plan->entries;
    });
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
