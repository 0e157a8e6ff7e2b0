// Real processes on one registry: forked nodes run the door's own add and delete code on the
// Linux file layer in one shared temporary directory, at the same time, or killed with
// SIGKILL in the middle of a rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "tests/support/fake_machine.h"
#include "tests/support/registry_nodes.h"

namespace {

EntryRecord Numbered(int node, int number) {
  return {"Node " + std::to_string(node),
          std::to_string(node) + ":" + std::to_string(number),
          "555-000-" + std::to_string(1000 + number),
          "9600",
          std::string(62, static_cast<char>('a' + node % 26)),
          "",
          "end"};
}

std::string Bytes(const std::vector<EntryRecord>& entries) {
  std::string bytes;
  for (const EntryRecord& entry : entries) {
    const EntryBytes record = EncodeEntry(entry);
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

TEST(RegistryProcesses, EightNodesAddingAtOnceLoseNothing) {
  constexpr int Nodes = 8, Adds = 200;
  TemporaryDirectory dir;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int node = 0; node < Nodes; ++node) {
    children.push_back(ForkNode([&, node] {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }  // all nodes start together when the gate closes
      for (int i = 0; i < Adds; ++i)
        if (!AppendEntry(Numbered(node, i))) _exit(97);
    }));
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    const int status = WaitNode(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  const std::string bytes = dir.Read("SKARNV.DAT");
  ASSERT_EQ(bytes.size(), std::size_t{Nodes} * Adds * EntryRecordSize);
  std::map<int, int> nextOfNode;
  for (std::size_t at = 0; at < bytes.size(); at += EntryRecordSize) {
    const EntryRecord entry = DecodeEntry(std::span<const std::uint8_t, EntryRecordSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + at), EntryRecordSize));
    const std::string id = entry.Answer1.String();
    const int node = std::stoi(id.substr(0, id.find(':')));
    const int number = std::stoi(id.substr(id.find(':') + 1));
    ASSERT_EQ(entry, Numbered(node, number)) << "torn record at " << at;
    // Each node's entries stand once each, in the order it added them.
    ASSERT_EQ(number, nextOfNode[node]) << "node " << node;
    ++nextOfNode[node];
  }
  for (int node = 0; node < Nodes; ++node) EXPECT_EQ(nextOfNode[node], Adds);
  EXPECT_FALSE(dir.Has("SKARNV.%%%"));
  EXPECT_FALSE(dir.Has("SKARNV.$$$"));
}

TEST(RegistryProcesses, AKillAtAnyInstantLeavesTheRegistryAsBeforeOrAfter) {
  TemporaryDirectory dir;
  std::vector<EntryRecord> state;
  for (int i = 0; i < 1500; ++i) state.push_back(Numbered(0, i));
  dir.Write("SKARNV.DAT", Bytes(state));

  // How long one rewrite takes here, from the fork to the end.
  const auto started = std::chrono::steady_clock::now();
  const int status = WaitNode(ForkNode([] { (void)AppendEntry(Numbered(1, 0)); }));
  const auto rewrite = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  state.push_back(Numbered(1, 0));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int before = 0, after = 0, leftovers = 0;
  // Kills land anywhere from the fork to a little past the measured rewrite; the window
  // follows the outcomes so that a loaded machine still sees both.
  auto window = std::chrono::duration_cast<std::chrono::microseconds>(rewrite) * 6 / 5;
  for (int trial = 1; trial <= 300; ++trial) {
    std::vector<EntryRecord> next = state;
    pid_t child;
    if (state.empty() || random() % 2 == 0) {
      const EntryRecord entry = Numbered(2, trial);
      next.push_back(entry);
      child = ForkNode([entry] { (void)AppendEntry(entry); });
    } else {
      const auto number = static_cast<std::int32_t>(1 + random() % state.size());
      next.erase(next.begin() + (number - 1));
      child = ForkNode([number] {
        EntryLock lock;
        (void)RemoveEntry(lock, number);
      });
    }
    std::this_thread::sleep_for(window * static_cast<long>(random() % 1000) / 1000);
    kill(child, SIGKILL);
    WaitNode(child);

    const std::string now = dir.Has("SKARNV.DAT") ? dir.Read("SKARNV.DAT") : "";
    if (now == Bytes(state)) {
      ++before;
      window = window * 21 / 20;
    } else if (now == Bytes(next)) {
      ++after;
      window = window * 19 / 20;
      state = next;
    } else {
      FAIL() << "trial " << trial << ": SKARNV.DAT of " << now.size() << " bytes is neither the "
             << state.size() << " entries before nor the " << next.size() << " after";
    }
    if (dir.Has("SKARNV.%%%") || dir.Has("SKARNV.$$$")) ++leftovers;
  }
  std::cout << "kills: " << before << " before, " << after << " after, " << leftovers
            << " left companion files\n";
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);

  // The next rewrite replaces whatever the kills left.
  const int last = WaitNode(ForkNode([] { (void)AppendEntry(Numbered(3, 0)); }));
  ASSERT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
  state.push_back(Numbered(3, 0));
  EXPECT_EQ(dir.Read("SKARNV.DAT"), Bytes(state));
  EXPECT_FALSE(dir.Has("SKARNV.%%%"));
  EXPECT_FALSE(dir.Has("SKARNV.$$$"));
}

}  // namespace
