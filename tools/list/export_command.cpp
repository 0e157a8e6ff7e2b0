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
  StartExport start;
  bool columns = false;  // its heading names the extra fields the boards have
};

constexpr Format Formats[] = {
    {"syncterm", StartSyncterm},
    {"csv", StartCsv, true},
    {"json", StartJson},
    {"html", StartHtml},
};

// Room for the output at the start: a board takes a few hundred bytes in every format.
constexpr std::size_t BytesPerBoard = 320;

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
  const std::string bbsName = EntryText(BoardList.BbsName.View());
  const std::string exported = UtcTimeText(SecondsNow());
  std::string warning;
  const BoardChecks checks = ReadBoardChecksFile("those lines are left out of the export", warning);
  PrintWarning(warning);

  // Each entry becomes the one board view in turn and is written at once. The extra fields'
  // columns are known before a csv's first row only by a first pass over the same entries.
  BoardReader registry;
  Board board;
  const auto eachBoard = [&](const std::function<void(const Board&)>& use) {
    registry.ForEach([&](const EntryTexts& entry) {
      FillBoard(board, entry, withOwners);
      AddCheckResults(board, checks);
      use(board);
    });
  };
  std::vector<std::string> extraKeys;
  if (format->columns && !checks.empty())
    eachBoard([&](const Board& each) { AddExtraKeys(extraKeys, each); });
  const auto count = static_cast<std::size_t>(registry.Count());
  std::string bytes;
  bytes.reserve(count * BytesPerBoard + 4096);
  const std::unique_ptr<BoardWriter> writer = format->start({.bbsName = bbsName,
                                                             .exported = exported,
                                                             .withOwners = withOwners,
                                                             .boards = count,
                                                             .extraKeys = extraKeys},
                                                            bytes);
  eachBoard([&](const Board& each) { writer->Add(each); });
  writer->Finish();
  registry.Close();
  if (out) {
    WriteFileAtomically(GivenPath(*out), bytes);
    return 0;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0)
    ListFail("cannot write to standard output");
  return 0;
}
