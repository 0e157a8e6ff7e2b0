// SKARNV.CHK read and written by the tool, always under the registry's own lock when written,
// so two runs (or a run and a prune) never lose each other's results.
#include "tools/list/verify_results.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "app/entry_file.h"
#include "app/net_address.h"
#include "platform/linux/vt/cp437.h"
#include "tools/list/board_list.h"

CheckTime LocalCheckTime(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  return CheckTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   std::min(local.tm_sec, 59),
                   static_cast<int>(local.tm_gmtoff / 60)};
}

BoardChecks ReadBoardChecksFile(std::string_view consequence, std::string& warning) {
  warning.clear();
  const std::optional<std::string> text = ReadSmallFile(BoardChecksFileName);
  if (!text) return {};
  BoardChecksText read = ParseBoardChecks(*text);
  if (!read.problem.empty()) {
    warning =
        std::string(ListToolName) + ": " + std::string(BoardChecksFileName) + " " + read.problem;
    if (read.badLines > 1) warning += " (and " + std::to_string(read.badLines - 1) + " more)";
    warning += "; " + std::string(consequence) + "\n";
  }
  return std::move(read.checks);
}

void PrintWarning(const std::string& warning) {
  if (warning.empty()) return;
  std::fwrite(warning.data(), 1, warning.size(), stderr);
  std::fflush(stderr);
}

void StoreBoardTries(const std::vector<BoardTry>& tries) {
  std::string warning;
  {
    // Nothing is written to a terminal or pipe while the lock is held: a reader that stops
    // reading would keep every node from adding.
    EntryLock lock;
    BoardChecks checks =
        ReadBoardChecksFile("those lines are dropped and the file rebuilt", warning);
    for (const BoardTry& t : tries) RecordTry(checks[t.key], t.when, t.reached, t.reason);
    // Only boards still listed keep their results: a board deleted meanwhile takes its own.
    std::set<std::string, std::less<>> listed;
    for (const EntryRecord& entry : ReadBoards())
      listed.insert(BoardAddressKey(entry.EntryPhone.View()));
    std::erase_if(checks, [&](const auto& check) { return !listed.contains(check.first); });
    WriteFileAtomically(BoardChecksFileName, FormatBoardChecks(checks));
  }
  PrintWarning(warning);
}

std::string ShownText(std::string_view cp437) {
  std::string safe(cp437);
  for (char& c : safe) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return Cp437TextToUtf8(safe);
}

void PrintLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
