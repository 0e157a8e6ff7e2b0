// prune: the entries whose board failed its last K tries (and, with --days, has failed for at
// least N days) taken off the list. The plan is printed; with --apply it is made and printed
// under the registry lock, from the list and the results as they are then, in one rewrite.
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "app/board_checks.h"
#include "app/net_address.h"
#include "tools/list/board_list.h"
#include "tools/list/verify_command.h"
#include "tools/list/verify_results.h"

namespace {

// Works out which listed boards count as dead and, with --apply, takes them off. RunPrune turns
// the options into a PruneRule, then hands RewriteBoards a plan that joins each entry to its
// stored check by BoardAddressKey, asks the rule, and sorts entries into kept ones and printed
// lines. Without --apply the same plan runs over a plain read and its result is dropped. Lines,
// warning and count leave the plan through captured locals, so printing waits until the plan has
// returned.
constexpr int DefaultFailures = 3;
constexpr std::int64_t SecondsPerDay = 86400;

// Gives nothing when the option is absent, so the caller picks the default. The end check refuses
// trailing text such as "7x", and from_chars reports an error for a number too large for int.
std::optional<int> PositiveNumber(const ListCommand& command, std::string_view name) {
  const std::optional<std::string> given = command.Value(name);
  if (!given) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(given->data(), given->data() + given->size(), value);
  if (given->empty() || error != std::errc() || end != given->data() + given->size() || value < 1)
    UsageFail("--" + std::string(name) + " takes a whole number from 1, not \"" + *given + "\"");
  return value;
}

struct PruneRule {
  int failures = DefaultFailures;
  std::optional<int> days;
  std::int64_t now = 0;  // seconds since 1970

  // Both conditions must hold when days is set: with failures 3 and days 2, a board with 3
  // failures is dead once 172800 seconds have passed since failingSince. Without a failingSince
  // its age is unknown, so it stays.
  bool Dead(const BoardCheck& check) const {
    if (check.failures < failures) return false;
    if (!days) return true;
    return check.failingSince &&
           now - check.failingSince->SecondsSinceEpoch() >= *days * SecondsPerDay;
  }
};

std::string Described(std::int32_t number, const EntryRecord& entry, const BoardCheck& check) {
  std::string line = "#" + std::to_string(number) + " \"" + ShownText(entry.Answer1.View()) +
                     "\" " + BoardAddressKey(entry.EntryPhone.View()) + ": " +
                     std::to_string(check.failures) +
                     (check.failures == 1 ? " failed try" : " failed tries");
  if (check.failingSince) line += " since " + LogDate(*check.failingSince);
  if (!check.reason.empty()) line += " (" + check.reason + ")";
  return line;
}

}  // namespace

int RunPrune(std::span<const std::string> arguments) {
  const ListCommand command =
      ParseCommand(arguments, {"failures", "days"}, {"apply", "include-callers"});
  if (!command.words.empty()) UsageFail("prune takes no argument \"" + command.words[0] + "\"");
  PruneRule rule;
  rule.failures = PositiveNumber(command, "failures").value_or(DefaultFailures);
  rule.days = PositiveNumber(command, "days");
  rule.now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  const bool apply = command.Flag("apply");
  const bool includeCallers = command.Flag("include-callers");
  OpenDataDirectory(command);

  // The plan's lines are printed after the lock is let go: a reader of the output that stops
  // reading would otherwise keep every node from adding.
  std::size_t removedNow = 0;
  std::string warning;
  std::vector<std::string> lines;
  const BoardPlan plan =
      [&](const std::vector<EntryRecord>& entries) -> std::optional<std::vector<EntryRecord>> {
    // Each call starts with no lines, so the output describes one pass over the list.
    lines.clear();
    const BoardChecks checks = ReadBoardChecksFile("those lines are not used", warning);
    std::vector<EntryRecord> kept;
    kept.reserve(entries.size());
    std::size_t removed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const EntryRecord& entry = entries[i];
      const auto check = checks.find(BoardAddressKey(entry.EntryPhone.View()));
      const bool net = ParseStoredAddress(entry.EntryPhone.View()).has_value();
      // Three cases stay without a line: an address that does not parse as a net address, a board
      // with no stored check, and one the rule does not call dead.
      if (!net || check == checks.end() || !rule.Dead(check->second)) {
        kept.push_back(entry);
        continue;
      }
      // Numbers count from 1 in the list as read, before anything is removed.
      const std::string described =
          Described(static_cast<std::int32_t>(i + 1), entry, check->second);
      if (AddedByCaller(entry) && !includeCallers) {
        lines.push_back("keep   " + described +
                        "; a caller added it (--include-callers removes it)");
        kept.push_back(entry);
        continue;
      }
      lines.push_back("remove " + described);
      ++removed;
    }
    if (!apply) {
      lines.push_back(std::to_string(removed) +
                      " to remove; nothing changed (--apply removes them)");
      return std::nullopt;
    }
    // With nothing to remove, no new list is handed back.
    if (removed == 0) return std::nullopt;
    removedNow = removed;
    return kept;
  };
  bool rewritten = false;
  if (apply) {
    rewritten = RewriteBoards(plan);
  } else {
    (void)plan(ReadBoards());
  }
  PrintWarning(warning);
  for (const std::string& line : lines) PrintLine(line);
  // The plan's count is printed only if the rewrite took place; otherwise the line says 0.
  if (apply) PrintLine(std::to_string(rewritten ? removedNow : 0) + " removed");
  return 0;
}
