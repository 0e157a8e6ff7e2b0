// The export subcommand: reads the registry as it is now (no lock: a rewrite renames a whole
// new file into place), writes the format asked for.
#include "tools/list/export_command.h"

#include <chrono>
#include <cstdio>

#include "tools/list/board_list.h"
#include "tools/list/export_board.h"
#include "tools/list/export_formats.h"
#include "tools/list/verify_export.h"
#include "tools/list/verify_results.h"

namespace {

struct Format {
  std::string_view name;
  std::string (*write)(const ExportedList& list);
};

constexpr Format Formats[] = {
    {"syncterm", ExportSyncterm},
    {"csv", ExportCsv},
    {"json", ExportJson},
    {"html", ExportHtml},
};

std::int64_t SecondsNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int RunExport(std::span<const std::string> arguments) {
  const ListCommand command = ParseCommand(arguments, {"out"}, {"with-owners"});
  if (command.words.size() != 1)
    UsageFail(command.words.empty() ? "export needs a format: syncterm, csv, json or html"
                                    : "export takes one format");
  const Format* format = nullptr;
  for (const Format& candidate : Formats)
    if (candidate.name == command.words.front()) format = &candidate;
  if (format == nullptr)
    UsageFail("unknown format " + command.words.front() + " (syncterm, csv, json or html)");
  const std::optional<std::string> out = command.Value("out");
  if (out && out->empty()) UsageFail("--out needs a file name");

  OpenDataDirectory(command);
  const bool withOwners = command.Flag("with-owners");
  ExportedList list =
      ListForExport({}, BoardList.BbsName.View(), UtcTimeText(SecondsNow()), withOwners);
  list.boards.reserve(static_cast<std::size_t>(EntryCount()));
  ForEachBoard(
      [&](const EntryRecord& entry) { list.boards.push_back(BoardFromEntry(entry, withOwners)); });
  std::string warning;
  AddCheckResults(list, ReadBoardChecksFile("those lines are left out of the export", warning));
  PrintWarning(warning);
  const std::string bytes = format->write(list);
  if (out) {
    WriteFileAtomically(GivenPath(*out), bytes);
    return 0;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0)
    ListFail("cannot write to standard output");
  return 0;
}
