// Adds to a registry of 1000 entries from one node, and from eight nodes at once on the same
// directory (forked processes, each the door's registry code on the Linux files, clock and
// wait loop), side by side in one run: adds a second of all nodes together. The eight wait
// for one another's lock on SKARNV.LCK; how soon a waiter takes a lock just let go decides
// how near they come to one node. Each run starts from the same 1000 entries; several runs,
// min/median/max of each and the ratio of the medians.
//
//   lock_handover [runs=5] [adds=160]     (in a new directory under $TMPDIR)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/entry_file.h"
#include "base/session.h"
#include "base/stop.h"
#include "bench/bench_machine.h"

namespace {

constexpr int StartEntries = 1000;

struct NodeMachine : BenchMachine {
  NodeMachine() {
    UseMachine(machine);
    ResetDoorState();
    const TimeOfDay now = clock.Now();
    SessionInfo.SessionStart = {now.hour, now.minute, now.second};
    SessionInfo.MinutesLeft = 32767;
  }
};

EntryRecord Sample(const std::string& id) {
  return {id,           "Board " + id,        "555-123-4567",
          "33600",      std::string(62, 'x'), std::string(40, 'y'),
          "open nights"};
}

void WriteStart() {
  std::ofstream out("SKARNV.DAT", std::ios::binary | std::ios::trunc);
  for (int n = 0; n < StartEntries; ++n) {
    const EntryBytes bytes = EncodeEntry(Sample("Caller " + std::to_string(n)));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

// Adds per second of all the nodes together, each adding adds / nodes entries as fast as
// it can once the start pipe opens.
double Run(int nodes, int adds) {
  WriteStart();
  int start[2];
  if (pipe(start) != 0) std::exit(2);
  std::vector<pid_t> children;
  for (int node = 0; node < nodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(start[1]);
      char go;
      if (::read(start[0], &go, 1) != 0) _exit(3);  // the parent closes its end to start all
      int code = 0;
      try {
        NodeMachine machine;
        for (int k = 0; k < adds / nodes; ++k)
          if (!AppendEntry(Sample("N" + std::to_string(node) + "-" + std::to_string(k)))) code = 4;
      } catch (const DoorStopped& stop) {
        code = 5 + stop.exitCode;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  const auto begin = std::chrono::steady_clock::now();
  ::close(start[1]);
  bool ok = true;
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const auto size = std::filesystem::file_size("SKARNV.DAT");
  if (!ok ||
      size != static_cast<std::uintmax_t>(StartEntries + adds / nodes * nodes) * EntryRecordSize) {
    std::fprintf(stderr, "lock_handover: a node failed or an add is missing\n");
    std::exit(1);
  }
  return (adds / nodes * nodes) / seconds;
}

struct Figures {
  std::vector<double> values;
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void Print(const char* name) const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    std::printf("%-24s min %8.1f  median %8.1f  max %8.1f adds/s  (%zu runs)\n", name, v.front(),
                Median(), v.back(), v.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int adds = argc > 2 ? std::max(8, std::atoi(argv[2])) : 160;
  std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  base += "/skarnvik-lock-XXXXXX";
  if (mkdtemp(base.data()) == nullptr || chdir(base.c_str()) != 0) return 2;
  Figures one, eight;
  for (int run = 0; run < runs; ++run) {
    one.values.push_back(Run(1, adds));
    eight.values.push_back(Run(8, adds));
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);
  std::printf("%d adds to a registry of %d entries in each run\n", adds / 8 * 8, StartEntries);
  one.Print("one node");
  eight.Print("eight nodes at once");
  std::printf("eight / one (medians) %.2f\n", eight.Median() / one.Median());
  return 0;
}
