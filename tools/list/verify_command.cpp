// verify: the registry read, each distinct net address tried once (entries that share one
// share its outcome), the results stored under the lock, then a line for each entry whose
// board failed and the summary. Phone entries cannot be tried: they are counted as skipped.
#include "tools/list/verify_command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "app/net_address.h"
#include "tools/list/board_list.h"
#include "tools/list/verify_probe.h"
#include "tools/list/verify_results.h"

namespace {

constexpr double DefaultTimeoutSeconds = 10;
// The messages below spell out 600 and 1000 as text, so a changed maximum needs its message
// changed as well.
constexpr double MaxTimeoutSeconds = 600;
constexpr int DefaultParallel = 16;
constexpr int MaxParallel = 1000;

double TimeoutSeconds(const ListCommand& command) {
  const std::optional<std::string> given = command.Value("timeout");
  if (!given) return DefaultTimeoutSeconds;
  double seconds = 0;
  const auto [end, error] = std::from_chars(given->data(), given->data() + given->size(), seconds);
  // from_chars stops at the first character it cannot use: "10s" gives 10 with end before the s,
  // and is refused. The range is a negated test so that "nan", which parses, fails it too.
  if (given->empty() || error != std::errc() || end != given->data() + given->size() ||
      !(seconds > 0 && seconds <= MaxTimeoutSeconds))
    UsageFail("--timeout takes seconds, more than 0 and at most 600, not \"" + *given + "\"");
  return seconds;
}

int Parallel(const ListCommand& command) {
  const std::optional<std::string> given = command.Value("parallel");
  if (!given) return DefaultParallel;
  int count = 0;
  const auto [end, error] = std::from_chars(given->data(), given->data() + given->size(), count);
  // "1.5" stops at the dot and is refused; a number too large for int comes back as an error.
  if (given->empty() || error != std::errc() || end != given->data() + given->size() || count < 1 ||
      count > MaxParallel)
    UsageFail("--parallel takes a number from 1 to 1000, not \"" + *given + "\"");
  return count;
}

// Each board tried at once holds a descriptor: the soft limit (often 1024) is raised toward
// the hard one when the boards at once would come near it.
void RaiseDescriptorLimit(int parallel) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // The 256 leaves room for descriptors other than the boards' own, such as the resolver's
  // sockets. 1000 boards want 1256; the default 16 want 272, which a soft limit of 1024 already
  // covers.
  const rlim_t wanted = static_cast<rlim_t>(parallel) + 256;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

// The progress line, on a terminal only: rewritten in place, cleared at the end.
class ProgressLine {
 public:
  // The test is on stderr, where the line is written, so redirecting stdout alone does not hide
  // it.
  explicit ProgressLine(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  void Show(std::size_t done, std::size_t reached) {
    if (!shown_) return;
    // The \r goes back without erasing. Both counts only grow during a run, so a new line is never
    // shorter than the one it covers.
    const std::string line = "\rverify: " + std::to_string(done) + " of " + std::to_string(total_) +
                             " boards tried, " + std::to_string(reached) + " reached ";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  void End() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }

 private:
  std::size_t total_;
  bool shown_;
};

}  // namespace

int RunVerify(std::span<const std::string> arguments) {
  const ListCommand command = ParseCommand(arguments, {"timeout", "parallel"});
  if (!command.words.empty()) UsageFail("verify takes no argument \"" + command.words[0] + "\"");
  ProbeSettings settings;
  // Rounded up, so that a tiny timeout does not become zero: 0.0001 seconds gives 1 ms, 2.5 gives
  // 2500.
  settings.timeout = std::chrono::milliseconds(
      static_cast<std::int64_t>(std::ceil(TimeoutSeconds(command) * 1000)));
  settings.parallel = Parallel(command);
  OpenDataDirectory(command);

  const std::vector<EntryRecord> entries = ReadBoards();
  constexpr std::size_t NoBoard = static_cast<std::size_t>(-1);
  std::vector<NetAddress> boards;
  std::vector<std::size_t> boardOf(entries.size(), NoBoard);
  std::map<std::string, std::size_t, std::less<>> byKey;
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::optional<NetAddress> address = ParseStoredAddress(entries[i].EntryPhone.View());
    if (!address) {
      ++skipped;
      continue;
    }
    // boards.size() is the index a new key's board is about to get; for a known key emplace
    // changes nothing and yields the earlier index. Entries A, phone, B, A give boards A, B and
    // boardOf 0, NoBoard, 1, 0.
    const auto [found, added] = byKey.emplace(StoredAddress(*address), boards.size());
    if (added) boards.push_back(*address);
    boardOf[i] = found->second;
  }

  RaiseDescriptorLimit(settings.parallel);
  ProgressLine progress(boards.size());
  // results[b] belongs to boards[b]. An exception from here leaves before anything is stored.
  const std::vector<ProbeResult> results =
      ProbeBoards(boards, settings,
                  [&](std::size_t done, std::size_t reached) { progress.Show(done, reached); });
  progress.End();

  std::vector<BoardTry> tries;
  tries.reserve(boards.size());
  for (std::size_t b = 0; b < boards.size(); ++b)
    tries.push_back({StoredAddress(boards[b]), results[b].reached, results[b].reason,
                     LocalCheckTime(results[b].tried)});
  // One try is handed over per distinct board, so two entries sharing a dead address do not count
  // as two failures.
  StoreBoardTries(tries);

  // Counted per entry, unlike the progress line's boards: with A, phone, B, A and only B failing,
  // the summary says 3 tried, 2 reached, 1 failed, 1 skipped.
  std::size_t reached = 0;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (boardOf[i] == NoBoard) continue;
    const ProbeResult& result = results[boardOf[i]];
    if (result.reached) {
      ++reached;
      continue;
    }
    ++failed;
    PrintLine("failed #" + std::to_string(i + 1) + " \"" + ShownText(entries[i].Answer1.View()) +
              "\" " + StoredAddress(boards[boardOf[i]]) + ": " + result.reason);
  }
  PrintLine(std::to_string(reached + failed) + " tried, " + std::to_string(reached) + " reached, " +
            std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped");
  // A board that failed is a result, not an error of the command, so the status is still 0.
  return 0;
}
