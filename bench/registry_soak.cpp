// A soak of the registry, not run in CI: 32 nodes on one directory adding, listing and
// deleting for ten minutes while random nodes are killed (SIGKILL) and started again. Each
// node keeps a journal of what it meant to do and what it did; at the end every entry is
// accounted for against the journals, SKARNV.DAT is whole records, and no companion file is
// left. Prints the counts; exits 1 when anything is wrong.
//
//   registry_soak [seconds=600] [nodes=32]     (in a new directory under $TMPDIR)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "base/session.h"
#include "base/stop.h"
#include "bench/bench_machine.h"

namespace {

volatile sig_atomic_t Stopping = 0;
void OnTerm(int) { Stopping = 1; }

// One node: the door's registry code on the Linux files and clock (a node waits for another's
// lock in real time), with all the time in the world.
struct NodeMachine : BenchMachine {
  NodeMachine() {
    UseMachine(machine);
    const TimeOfDay now = clock.Now();
    SessionInfo.SessionStart = {now.hour, now.minute, now.second};
    SessionInfo.MinutesLeft = 32767;
  }
};

void Journal(int fd, char what, const std::string& id) {
  const std::string line = std::string(1, what) + " " + id + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(90);
}

EntryRecord Make(const std::string& id) {
  return {id, id + "!", "555-000-0000", "9600", std::string(62, 'x'), "", "end"};
}

bool Whole(const EntryRecord& entry) {
  return entry.Answer1 == entry.OwnerName.String() + "!" && entry.Answer5 == "end";
}

// A node's life: operations until SIGTERM; a run-time error ends it with its number.
[[noreturn]] void RunNode(int node, int life) {
  signal(SIGTERM, OnTerm);
  const int journal = ::open(("journal." + std::to_string(node)).c_str(),
                             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  std::mt19937 random(static_cast<unsigned>(node * 7919 + life * 104729 + getpid()));
  const std::string prefix = "N" + std::to_string(node) + "-";
  int code = 0;
  try {
    NodeMachine machine;
    for (int k = 0; !Stopping; ++k) {
      const int choice = static_cast<int>(random() % 100);
      if (choice < 45) {
        const std::string id = prefix + std::to_string(life) + "-" + std::to_string(k);
        Journal(journal, 'a', id);
        if (AppendEntry(Make(id))) Journal(journal, 'A', id);
      } else if (choice < 80) {
        EntryLock lock;
        EntryReader file;
        std::int32_t found = 0;
        std::string id;
        if (file.Open()) {
          for (std::int32_t n = 1; n <= file.Count() && found == 0; ++n) {
            const EntryRecord entry = file.Read(n);
            if (entry.OwnerName.String().rfind(prefix, 0) == 0)
              found = n, id = entry.OwnerName.String();
          }
          file.Close();
        }
        if (found == 0) continue;
        Journal(journal, 'd', id);
        if (RemoveEntry(lock, found)) Journal(journal, 'D', id);
      } else {
        EntryReader file;
        if (!file.Open()) continue;
        for (std::int32_t n = 1; n <= file.Count(); ++n)
          if (!Whole(file.Read(n))) _exit(91);  // a listing saw a torn record
        file.Close();
      }
    }
  } catch (const DoorStopped& stop) {
    code = stop.exitCode == 0 ? 92 : stop.exitCode;
  }
  _exit(code);
}

pid_t Spawn(int node, int life) {
  const pid_t pid = fork();
  if (pid == 0) RunNode(node, life);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  const int nodes = argc > 2 ? std::atoi(argv[2]) : 32;
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  base += "/skarnvik-soak-XXXXXX";
  if (mkdtemp(base.data()) == nullptr || chdir(base.c_str()) != 0) return 2;
  std::printf("soak: %d nodes, %d s, in %s\n", nodes, seconds, base.c_str());

  std::vector<pid_t> pids(static_cast<std::size_t>(nodes));
  std::vector<int> lives(static_cast<std::size_t>(nodes), 0);
  for (int n = 0; n < nodes; ++n) pids[static_cast<std::size_t>(n)] = Spawn(n, 0);

  std::mt19937 random(12345);
  int kills = 0, failures = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 280));
    const auto n = static_cast<std::size_t>(random() % static_cast<unsigned>(nodes));
    ::kill(pids[n], SIGKILL);
    int status = 0;
    waitpid(pids[n], &status, 0);
    if (WIFEXITED(status)) ++failures;  // it ended on its own before the kill: an error
    ++kills;
    pids[n] = Spawn(static_cast<int>(n), ++lives[n]);
  }
  // No more kills: the nodes go on a moment, then end between two operations.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (pid_t pid : pids) ::kill(pid, SIGTERM);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failures;
      std::printf("a node ended with status %d\n", status);
    }
  }

  // The registry against the journals.
  std::map<std::string, std::set<char>> marks;
  for (int n = 0; n < nodes; ++n) {
    std::ifstream journal("journal." + std::to_string(n));
    char what;
    std::string id;
    while (journal >> what >> id) marks[id].insert(what);
  }
  std::ifstream dat("SKARNV.DAT", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(dat)), {});
  int problems = 0;
  if (bytes.size() % EntryRecordSize != 0) {
    ++problems;
    std::printf("SKARNV.DAT is %zu bytes: not whole records\n", bytes.size());
  }
  std::set<std::string> present;
  for (std::size_t at = 0; at + EntryRecordSize <= bytes.size(); at += EntryRecordSize) {
    EntryBytes record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), EntryRecordSize, record.begin());
    const EntryRecord entry = DecodeEntry(record);
    const std::string id = entry.OwnerName.String();
    if (!Whole(entry)) ++problems, std::printf("a torn record: %s\n", id.c_str());
    if (!present.insert(id).second) ++problems, std::printf("twice: %s\n", id.c_str());
    const auto& m = marks[id];
    if (!m.count('a')) ++problems, std::printf("never added: %s\n", id.c_str());
    if (m.count('D')) ++problems, std::printf("deleted but present: %s\n", id.c_str());
  }
  int adds = 0, deletes = 0, unsureAdds = 0, unsureDeletes = 0;
  for (const auto& [id, m] : marks) {
    adds += m.count('A') ? 1 : 0;
    deletes += m.count('D') ? 1 : 0;
    unsureAdds += m.count('a') && !m.count('A') ? 1 : 0;
    unsureDeletes += m.count('d') && !m.count('D') ? 1 : 0;
    if (m.count('A') && !m.count('d') && !present.count(id))
      ++problems, std::printf("added, never deleted, missing: %s\n", id.c_str());
  }
  for (const char* companion : {"SKARNV.$$$", "SKARNV.%%%"})
    if (std::filesystem::exists(companion)) ++problems, std::printf("left behind: %s\n", companion);

  std::printf(
      "kills %d, node failures %d; adds done %d, deletes done %d, cut short by a kill: %d adds, "
      "%d deletes; entries at the end %zu (%zu bytes); problems %d\n",
      kills, failures, adds, deletes, unsureAdds, unsureDeletes, present.size(), bytes.size(),
      problems);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);
  return problems == 0 && failures == 0 ? 0 : 1;
}
