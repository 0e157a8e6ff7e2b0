// A full registry's rewrites against a plain copy of the same file with the same durability:
// one add and one delete on 32766 entries (about 58 MB), a read and write loop ending in
// fsync of the copy and its directory, and cp followed by sync of the copy, in one run.
// Each copy runs twice: to a new file (argument 0), and over the previous copy (argument 1),
// which like a rewrite of the registry also pays for freeing the file it replaces.
// The registry lives in $SKARNVIK_BENCH_DIR, else in the system's temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/door_state.h"
#include "app/entry_file.h"
#include "platform/linux/host/dos_files.h"
#include "platform/linux/host/modules.h"
#include "platform/linux/quiet_machine.h"
#include "platform/machine.h"
#include "platform/pc/bus.h"
#include "platform/pc/screen_memory.h"

namespace {

constexpr std::int32_t Entries = 32766;

// Only the files of this machine are used.
using BenchMachine = QuietMachine<>;

EntryRecord Sample(int number) {
  return {"Caller " + std::to_string(number),
          "Board number " + std::to_string(number),
          "555-123-4567",
          "33600",
          std::string(62, 'x'),
          std::string(40, 'y'),
          "open nights"};
}

// A directory made current with a full registry in it, for the whole run.
struct Registry {
  Registry() {
    const char* base = std::getenv("SKARNVIK_BENCH_DIR");
    std::string pattern =
        ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
         "skarnvik-bench-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    std::filesystem::current_path(directory);
    ResetDoorState();
    UseMachine(parts.machine);
    std::ofstream out("SKARNV.DAT", std::ios::binary);
    for (int i = 0; i < Entries; ++i) {
      const EntryBytes bytes = EncodeEntry(Sample(i));
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~Registry() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  BenchMachine parts;
  std::filesystem::path directory;
};

Registry& Full() {
  static Registry registry;
  return registry;
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void AddToAFullRegistry(benchmark::State& state) {
  Full();
  for (auto _ : state) {
    Check(AppendEntry(Sample(Entries)), "add refused");
    state.PauseTiming();
    {
      EntryLock lock;
      Check(RemoveEntry(lock, Entries + 1), "could not take the entry back");
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
}

void DeleteFromAFullRegistry(benchmark::State& state) {
  Full();
  for (auto _ : state) {
    {
      EntryLock lock;
      Check(RemoveEntry(lock, Entries / 2), "delete refused");
    }
    state.PauseTiming();
    Check(AppendEntry(Sample(Entries)), "could not fill the registry again");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
}

void CopyWithReadAndWrite(benchmark::State& state) {
  Full();
  const bool overPrevious = state.range(0) == 1;
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int from = open("SKARNV.DAT", O_RDONLY | O_CLOEXEC);
    const int to = open("COPY.DAT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Check(from >= 0 && to >= 0, "open");
    for (;;) {
      const ssize_t got = read(from, buffer.data(), buffer.size());
      Check(got >= 0, "read");
      if (got == 0) break;
      Check(write(to, buffer.data(), static_cast<std::size_t>(got)) == got, "write");
    }
    Check(fsync(to) == 0, "fsync");
    close(to);
    close(from);
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(directory >= 0 && fsync(directory) == 0, "fsync of the directory");
    close(directory);
    if (!overPrevious) {
      state.PauseTiming();
      std::filesystem::remove("COPY.DAT");
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
  std::filesystem::remove("COPY.DAT");
}

void CopyWithCpAndSync(benchmark::State& state) {
  Full();
  const bool overPrevious = state.range(0) == 1;
  for (auto _ : state) {
    Check(std::system("cp SKARNV.DAT COPY.DAT && sync COPY.DAT") == 0, "cp and sync");
    if (!overPrevious) {
      state.PauseTiming();
      std::filesystem::remove("COPY.DAT");
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
  std::filesystem::remove("COPY.DAT");
}

}  // namespace

BENCHMARK(AddToAFullRegistry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(DeleteFromAFullRegistry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(CopyWithReadAndWrite)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(CopyWithCpAndSync)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

BENCHMARK_MAIN();
