// skarnvik-list import --apply in real processes on one registry: killed with SIGKILL at any
// moment it leaves the list as it was or as planned, and nodes adding at the same time lose
// nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "base/session.h"
#include "tests/support/fake_machine.h"
#include "tests/support/registry_nodes.h"
#include "tools/list/board_list.h"
#include "tools/list/import_command.h"
#include "tools/list/import_csv.h"
#include "tools/list/import_plan.h"

namespace {

constexpr std::string_view Config =
    "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\n";
constexpr std::string_view Sysop = "Sam Sysop";

std::string Bytes(const std::vector<EntryRecord>& entries) {
  std::string bytes;
  for (const EntryRecord& entry : entries) {
    const EntryBytes record = EncodeEntry(entry);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

std::vector<EntryRecord> Entries(const std::string& bytes) {
  std::vector<EntryRecord> entries;
  for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize)
    entries.push_back(DecodeEntry(std::span<const std::uint8_t, EntryRecordSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + at), EntryRecordSize)));
  return entries;
}

EntryRecord Listed(int number, bool bySysop) {
  return {bySysop ? std::string(Sysop) : "Caller " + std::to_string(number),
          "Listed " + std::to_string(number),
          "telnet://listed" + std::to_string(number) + ".example.net:23",
          "Telnet",
          "as it was",
          "",
          ""};
}

// A guide-style file: the rows from..to, board n at listedN (an update of that entry when
// the sysop owns it) or at newN (an addition).
std::string GuideCsv(int from, int to, std::string_view prefix) {
  std::string csv = "bbsName,TelnetAddress,bbsPort,Description\r\n";
  for (int n = from; n < to; ++n)
    csv += std::string(prefix) + std::to_string(n) + "," + std::string(prefix) + std::to_string(n) +
           ".example.net,23,from the guide\r\n";
  return csv;
}

// The child's import, its plan printed nowhere.
void ImportQuietly(const std::string& file) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(96);
  SessionInfo.MinutesLeft = 30000;  // a lock wait watches the time as in the door
  const std::vector<std::string> arguments = {"csv", file, "--apply"};
  const int status = RunReportingFailures([&] { return RunImport(arguments); });
  if (status != 0) _exit(90 + status);
}

TEST(ImportProcesses, AKillAtAnyInstantLeavesTheListAsItWasOrAsPlanned) {
  TemporaryDirectory dir;
  dir.Write("SKARNV.CFG", std::string(Config));
  std::vector<EntryRecord> before;
  for (int i = 0; i < 1500; ++i) before.push_back(Listed(i, i % 2 == 0));
  // Half the rows update the sysop's entries (and skip the callers'), half are new boards.
  const std::string csv = GuideCsv(1300, 1700, "listed");
  dir.Write("guide.csv", csv);
  const ImportPlan plan = PlanImport(before, ReadCsvBoards(csv).boards, Sysop);
  ASSERT_EQ(plan.added, 200);
  ASSERT_EQ(plan.updated, 100);
  const std::string old = Bytes(before), planned = Bytes(PlannedList(before, plan));

  dir.Write("SKARNV.DAT", old);
  const auto started = std::chrono::steady_clock::now();
  const int status = WaitNode(ForkNode([] { ImportQuietly("guide.csv"); }));
  const auto run = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_TRUE(dir.Read("SKARNV.DAT") == planned);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int asItWas = 0, asPlanned = 0;
  // Kills land anywhere from the fork to a little past the measured run; the window follows
  // the outcomes so that a loaded machine still sees both.
  auto window = std::chrono::duration_cast<std::chrono::microseconds>(run) * 6 / 5;
  for (int trial = 1; trial <= 150; ++trial) {
    dir.Write("SKARNV.DAT", old);
    const pid_t child = ForkNode([] { ImportQuietly("guide.csv"); });
    std::this_thread::sleep_for(window * static_cast<long>(random() % 1000) / 1000);
    kill(child, SIGKILL);
    WaitNode(child);
    const std::string now = dir.Has("SKARNV.DAT") ? dir.Read("SKARNV.DAT") : "";
    if (now == old) {
      ++asItWas;
      window = window * 21 / 20;
    } else if (now == planned) {
      ++asPlanned;
      window = window * 19 / 20;
    } else {
      FAIL() << "trial " << trial << ": SKARNV.DAT of " << now.size()
             << " bytes is neither the list before nor the planned one";
    }
  }
  // Flushed before the next fork: a child's stdout would write it again.
  std::cout << "kills: " << asItWas << " as it was, " << asPlanned << " as planned" << std::endl;
  EXPECT_GT(asItWas, 0);
  EXPECT_GT(asPlanned, 0);

  // The next import replaces whatever companion file a kill left.
  dir.Write("SKARNV.DAT", old);
  const int last = WaitNode(ForkNode([] { ImportQuietly("guide.csv"); }));
  ASSERT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
  EXPECT_TRUE(dir.Read("SKARNV.DAT") == planned);
  EXPECT_FALSE(dir.Has("SKARNV.%%%"));
}

TEST(ImportProcesses, NodesAddingWhileImportsRunLoseNothing) {
  constexpr int Nodes = 4, Adds = 100, Imports = 5, Rows = 40;
  TemporaryDirectory dir;
  dir.Write("SKARNV.CFG", std::string(Config));
  std::vector<EntryRecord> before;
  for (int i = 0; i < 500; ++i) before.push_back(Listed(i, i % 2 == 0));
  dir.Write("SKARNV.DAT", Bytes(before));
  for (int i = 0; i < Imports; ++i)
    dir.Write("guide" + std::to_string(i) + ".csv", GuideCsv(i * Rows, (i + 1) * Rows, "new"));

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const auto waitAtGate = [&] {
    close(gate[1]);
    char byte;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }  // everyone starts together when the gate closes
  };
  std::vector<pid_t> children;
  for (int node = 0; node < Nodes; ++node) {
    children.push_back(ForkNode([&, node] {
      waitAtGate();
      for (int i = 0; i < Adds; ++i) {
        const EntryRecord entry = {"Node " + std::to_string(node),
                                   std::to_string(node) + ":" + std::to_string(i),
                                   "555-000-" + std::to_string(1000 + i),
                                   "9600",
                                   "",
                                   "",
                                   ""};
        if (!AppendEntry(entry)) _exit(97);
      }
    }));
  }
  children.push_back(ForkNode([&] {
    waitAtGate();
    for (int i = 0; i < Imports; ++i) ImportQuietly("guide" + std::to_string(i) + ".csv");
  }));
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    const int status = WaitNode(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  const std::vector<EntryRecord> after = Entries(dir.Read("SKARNV.DAT"));
  ASSERT_EQ(after.size(), before.size() + Nodes * Adds + Imports * Rows);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  std::map<int, int> nextOfNode;
  std::set<std::string> imported;
  for (std::size_t i = before.size(); i < after.size(); ++i) {
    const EntryRecord& entry = after[i];
    if (entry.OwnerName == Str255(Sysop)) {
      EXPECT_TRUE(imported.insert(entry.Answer1.String()).second) << entry.Answer1.String();
      continue;
    }
    const std::string id = entry.Answer1.String();
    const int node = std::stoi(id.substr(0, id.find(':')));
    // Each node's entries stand once each, in the order it added them.
    ASSERT_EQ(std::stoi(id.substr(id.find(':') + 1)), nextOfNode[node]) << "node " << node;
    ++nextOfNode[node];
  }
  for (int node = 0; node < Nodes; ++node) EXPECT_EQ(nextOfNode[node], Adds);
  EXPECT_EQ(imported.size(), std::size_t{Imports * Rows});
}

}  // namespace
