// skarnvik-list verify and prune on a registry in a temporary directory, its boards on
// listeners of the test's own on 127.0.0.1: what is tried, what is kept in SKARNV.CHK and
// what prune takes off the list.
#include "tools/list/verify_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/board_checks.h"
#include "tests/support/loopback_boards.h"
#include "tests/support/registry_fixture.h"
#include "tools/list/board_list.h"
#include "tools/list/verify_results.h"

namespace {

using namespace std::chrono_literals;

// Each test writes a registry, and sometimes a results file, runs a command in this process
// through RunReportingFailures, and compares status, output and the files left behind. Verify
// tests go from list entries through loopback listeners to the stored results; the prune test
// builds its results by hand and opens no listener. Entries and results meet in the address text:
// the string an entry is tried under is also its key in the results. The directory is shared
// state, so a test that runs several cases must write its files again before each.
constexpr std::string_view Config =
    "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam "
    "Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\nNET\r\n";

// The scheme in lower case and the port spelled out give the form the results are keyed by, so the
// same string serves as an entry's address and as the lookup key.
std::string Telnet(std::uint16_t port) { return "telnet://127.0.0.1:" + std::to_string(port); }

struct Outcome {
  int status;
  std::string out, err;
};

// Owners matter here: entries of "Sam Sysop", the name in the fourth line of Config, count as the
// board's own, while "Carl Caller" stands for a caller, whose entries prune keeps unless told
// otherwise.
class VerifyTest : public RegistryTest {
 protected:
  VerifyTest() { dir.Write("SKARNV.CFG", std::string(Config)); }

  // Runs a command as the program would: a refused option ends as a status and a line on stderr,
  // both of which the caller can check.
  Outcome Run(int (*command)(std::span<const std::string>),
              std::initializer_list<std::string_view> words) {
    const std::vector<std::string> arguments(words.begin(), words.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunReportingFailures([&] { return command(arguments); });
    // Fetching the text also ends the capture. GoogleTest allows one capture of each stream at a
    // time, so both must be fetched before the next Run.
    std::string out = testing::internal::GetCapturedStdout();
    return {status, std::move(out), testing::internal::GetCapturedStderr()};
  }

  // Parses the file afresh on each call, so a test sees what a run stored on disk. A value taken
  // earlier stays as it was, which lets two runs be compared.
  BoardChecksText Checks() const { return ParseBoardChecks(dir.Read("SKARNV.CHK")); }

  // Keeps registry order, so comparing the result also checks that the entries left over were not
  // reordered.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const EntryRecord& entry : Registry()) names.push_back(entry.Answer1.String());
    return names;
  }
};

// The summary counts entries and the results count addresses. Entries 1, 3, 4 and 5 are tried and
// the phone number is skipped, giving 4 tried and 1 skipped, yet only three addresses are stored,
// because entries 1 and 3 differ just in the case of the scheme.
TEST_F(VerifyTest, EachAddressIsTriedOnceAndItsResultsAreKept) {
  LoopbackBoards boards;
  const std::uint16_t up = boards.Add(BoardManner::Telnet);
  const std::uint16_t refused = boards.Add(BoardManner::Refusing);
  boards.Start();
  WriteRegistry({Entry("Sam Sysop", "Up", Telnet(up)),
                 Entry("Carl Caller", "By phone", "555-123-4567"),
                 Entry("Carl Caller", "Up again", "TELNET://127.0.0.1:" + std::to_string(up)),
                 Entry("Sam Sysop", "Refused", Telnet(refused)),
                 Entry("Carl Caller", "Nowhere", "telnet://bbs.nowhere.invalid:23")});

  // The numbers are positions in the whole list, the skipped phone entry included, so "Refused" is
  // #4. Both runs must print the same text, whatever their --parallel.
  const std::string failures = "failed #4 \"Refused\" " + Telnet(refused) +
                               ": connection refused\n"
                               "failed #5 \"Nowhere\" telnet://bbs.nowhere.invalid:23: an .invalid "
                               "name, which never resolves\n";
  const Outcome first = Run(RunVerify, {"--timeout", "0.3"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, failures + "4 tried, 2 reached, 2 failed, 1 skipped\n");
  EXPECT_EQ(first.err, "");  // no progress line when stderr is no terminal
  // Taken before the second run overwrites the times, as the start of the failing streak is
  // checked against the first run's try.
  const BoardChecks afterOne = Checks().checks;

  // The second run also covers the --name=value spelling of options; the first used separate
  // words.
  const Outcome second = Run(RunVerify, {"--timeout=0.3", "--parallel=1"});
  EXPECT_EQ(second.out, failures + "4 tried, 2 reached, 2 failed, 1 skipped\n");
  ASSERT_TRUE(boards.WaitAllClosed());
  // Two runs with one connection each make 2; trying each entry by itself would make 4.
  EXPECT_EQ(boards.Accepted(), 2u);  // once a run, for the two entries that share it

  const BoardChecksText read = Checks();
  EXPECT_EQ(read.problem, "");
  ASSERT_EQ(read.checks.size(), 3u);
  const BoardCheck& upCheck = read.checks.at(Telnet(up) + "");
  EXPECT_EQ(upCheck.failures, 0);
  EXPECT_EQ(upCheck.lastReached, upCheck.lastTried);
  const BoardCheck& refusedCheck = read.checks.at(Telnet(refused));
  // One failure from each run. The count grows while failingSince stays at the first failed try.
  EXPECT_EQ(refusedCheck.failures, 2);
  EXPECT_EQ(refusedCheck.failingSince, afterOne.at(Telnet(refused)).lastTried);
  EXPECT_FALSE(refusedCheck.lastReached);
  EXPECT_EQ(refusedCheck.reason, "connection refused");
  EXPECT_EQ(read.checks.at("telnet://bbs.nowhere.invalid:23").failures, 2);
}

// A damaged results file is a warning and not a failure: the status stays 0 and the run goes on
// with the lines that parse.
TEST_F(VerifyTest, ABrokenResultsFileIsReportedAndRebuiltKeepingWhatCanBeRead) {
  LoopbackBoards boards;
  const std::uint16_t refused = boards.Add(BoardManner::Refusing);
  WriteRegistry({Entry("Sam Sysop", "Refused", Telnet(refused))});
  dir.Write("SKARNV.CHK",
            "SKARNV.CHK 1\n"
            "telnet://torn.example:23\t2026-12-\n" +
                Telnet(refused) +
                "\t2026-12-01T03:00:00Z\t\t2026-11-29T03:00:00Z\t3\ttimed out\n"
                "telnet://deleted.example:23\t\t\t\t0\t\n");
  const Outcome run = Run(RunVerify, {"--timeout", "0.3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "skarnvik-list: SKARNV.CHK line 2: not 6 fields; those lines are dropped and the file "
            "rebuilt\n");
  const BoardChecksText read = Checks();
  EXPECT_EQ(read.problem, "");
  ASSERT_EQ(read.checks.size(), 1u);  // the deleted board's results went with it
  const BoardCheck& check = read.checks.at(Telnet(refused));
  // The 3 failures read from the file plus this run's one; had the history been lost, this would
  // be 1.
  EXPECT_EQ(check.failures, 4);
  EXPECT_EQ(check.failingSince, ParseCheckTime("2026-11-29T03:00:00Z"));
}

// The cases pin the defaults from both sides: 2 failures leave a board on the list and 3 take it
// off, even when the streak is only two days old.
TEST_F(VerifyTest, PruneTakesOffTheBoardsThatKeepFailing) {
  const auto daysAgo = [](int days) {
    return LocalCheckTime(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
  };
  const std::vector<EntryRecord> entries = {
      Entry("Sam Sysop", "Long dead", "telnet://dead.example:23"),
      Entry("Carl Caller", "Caller's dead", "telnet://callers.example:23"),
      Entry("Sam Sysop", "Twice failed", "telnet://twice.example:23"),
      Entry("Sam Sysop", "Lately dead", "ssh://lately.example:22"),
      Entry("Sam Sysop", "Up", "telnet://up.example:23"),
      Entry("Sam Sysop", "Unchecked", "telnet://new.example:23"),
      Entry("Sam Sysop", "By phone", "555-123-4567"),
  };
  BoardChecks checks;
  const auto fail = [&](std::string key, int tries, int sinceDays) {
    // Tries run from the oldest forward, one a day: 3 tries since 2 days ago fall 2, 1 and 0 days
    // ago. Keep tries at most sinceDays + 1, or the last ones land in the future.
    for (int i = 0; i < tries; ++i)
      RecordTry(checks[key], daysAgo(sinceDays - i), false, "refused");
  };
  fail("telnet://dead.example:23", 12, 12);
  fail("telnet://callers.example:23", 12, 12);
  fail("telnet://twice.example:23", 2, 12);
  fail("ssh://lately.example:22", 3, 2);
  RecordTry(checks["telnet://up.example:23"], daysAgo(0), true, "");
  const std::string text = FormatBoardChecks(checks);

  struct Case {
    std::vector<std::string_view> words;
    std::vector<std::string> left;
  };
  // With --days 7 "Lately dead" stays, its streak being 2 days old. With --failures 2 "Twice
  // failed" goes as well, and --include-callers adds the caller's board. At 13 even the boards
  // with 12 failures stay.
  const Case cases[] = {
      {{"--apply"}, {"Caller's dead", "Twice failed", "Up", "Unchecked", "By phone"}},
      {{"--apply", "--days", "7"},
       {"Caller's dead", "Twice failed", "Lately dead", "Up", "Unchecked", "By phone"}},
      {{"--apply", "--failures", "2", "--include-callers"}, {"Up", "Unchecked", "By phone"}},
      {{"--apply", "--failures", "13"},
       {"Long dead", "Caller's dead", "Twice failed", "Lately dead", "Up", "Unchecked",
        "By phone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "defaults");
    // The case before may have removed entries, so the list and its results are both put back
    // first.
    WriteRegistry(entries);
    dir.Write("SKARNV.CHK", text);
    // Run takes an initializer list, which cannot be made from a vector at run time, so this loop
    // does its own capturing.
    std::vector<std::string> arguments(c.words.begin(), c.words.end());
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunReportingFailures([&] { return RunPrune(arguments); }), 0);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(Names(), c.left);
  }

  // Without --apply: the plan, and nothing changed.
  WriteRegistry(entries);
  const Outcome plan = Run(RunPrune, {});
  EXPECT_EQ(plan.status, 0);
  // Only boards past both limits are listed, a caller's one as kept along with the option that
  // would remove it. "Twice failed" at #3 is below the failure limit and gets no line.
  EXPECT_EQ(plan.out,
            "remove #1 \"Long dead\" telnet://dead.example:23: 12 failed tries since " +
                LogDate(daysAgo(12)) +
                " (refused)\n"
                "keep   #2 \"Caller's dead\" telnet://callers.example:23: 12 failed tries since " +
                LogDate(daysAgo(12)) +
                " (refused); a caller added it (--include-callers removes it)\n"
                "remove #4 \"Lately dead\" ssh://lately.example:22: 3 failed tries since " +
                LogDate(daysAgo(2)) +
                " (refused)\n"
                "2 to remove; nothing changed (--apply removes them)\n");
  // Compares whole records and not just names, so any rewritten field would show.
  EXPECT_EQ(Registry(), entries);
}

// The values sit at or just past the limits, such as 0 seconds and 1001 connections. "-3" must be
// read as the value of --days and not as an option of its own.
TEST_F(VerifyTest, BadUsageIsRefusedBeforeAnythingIsTried) {
  const struct {
    int (*command)(std::span<const std::string>);
    std::initializer_list<std::string_view> words;
    std::string err;
  } cases[] = {
      {RunVerify,
       {"--timeout", "0"},
       "--timeout takes seconds, more than 0 and at most 600, not \"0\""},
      {RunVerify,
       {"--timeout", "ten"},
       "--timeout takes seconds, more than 0 and at most 600, not \"ten\""},
      {RunVerify, {"--parallel", "1001"}, "--parallel takes a number from 1 to 1000, not \"1001\""},
      {RunVerify, {"all"}, "verify takes no argument \"all\""},
      {RunPrune, {"--failures", "0"}, "--failures takes a whole number from 1, not \"0\""},
      {RunPrune, {"--days", "-3"}, "--days takes a whole number from 1, not \"-3\""},
      {RunPrune, {"--force"}, "unknown option --force"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome outcome = Run(c.command, c.words);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "skarnvik-list: " + c.err + "\n");
    // A results file here would mean that verify had started its work before it checked its
    // arguments.
    EXPECT_FALSE(Has("SKARNV.CHK"));
  }
}

TEST_F(VerifyTest, AThousandEntriesOnLocalListeners) {
  LoopbackBoards boards(5ms);
  std::vector<EntryRecord> entries;
  // Every tenth board speaks SSH, which makes 100 of them and 900 telnet ones. Each has a port of
  // its own, so no two entries share a try and 1000 results are expected.
  for (int i = 0; i < 1000; ++i) {
    const bool ssh = i % 10 == 0;
    const std::uint16_t port = boards.Add(ssh ? BoardManner::SshBanner : BoardManner::Telnet);
    entries.push_back(
        Entry("Sam Sysop", "Board " + std::to_string(i),
              (ssh ? "ssh://127.0.0.1:" : "telnet://127.0.0.1:") + std::to_string(port)));
  }
  boards.Start();
  WriteRegistry(entries);
  // A loaded machine must not turn a slow answer into a failure: the timeout is generous.
  const Outcome run = Run(RunVerify, {"--parallel", "50", "--timeout", "5"});
  EXPECT_EQ(run.out, "1000 tried, 1000 reached, 0 failed, 0 skipped\n");
  ASSERT_TRUE(boards.WaitAllClosed());
  // The listeners' own count shows that --parallel 50 is an upper bound on open connections.
  EXPECT_LE(boards.MostOpenAtOnce(), 50u);
  EXPECT_EQ(Checks().checks.size(), 1000u);
}

}  // namespace
