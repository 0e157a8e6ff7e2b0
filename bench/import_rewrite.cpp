// An import of 1,000 new boards into a list of 30,000 against one caller's add at that size:
// the whole `skarnvik-list import csv FILE --apply` (configuration, file, plan, lock, rewrite)
// and AppendEntry, in turn, several times, in one process, on the real file layer with its
// fsyncs. Prints min/median/max milliseconds of each, the ratio of the medians, and what each
// wrote (renames over SKARNV.DAT, bytes, syncs), which shows the import is one rewrite.
// The registry lives in $SKARNVIK_BENCH_DIR, else in the system's temporary directory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "tools/list/board_list.h"
#include "tools/list/import_command.h"

namespace {

// Fifteen runs, an odd number, so that index Runs / 2 = 7 of the sorted costs is a true median
// with seven runs on either side. Listed + Imported gives 31,000 entries.
constexpr int Listed = 30000, Imported = 1000, Runs = 15;
constexpr std::string_view Config =
    "DOORSYS\r\nC:\\BBS\r\nThe Rusty Anchor\r\nSam Sysop\r\n0\r\n\r\n10\r\n100\r\nY\r\nN\r\n";

// The Linux file layer, counting what a rewrite costs.
struct CountingFiles final : Files {
  LinuxFiles files;
  // Totals since Measure last set them to zero, not since the start of the program.
  std::int64_t written = 0, syncs = 0, renames = 0;

  DosError Create(std::string_view name, FileHandle& handle) override {
    return files.Create(name, handle);
  }
  DosError Open(std::string_view name, OpenMode mode, FileHandle& handle) override {
    return files.Open(name, mode, handle);
  }
  DosError Read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override {
    return files.Read(handle, into, got);
  }
  // Counted before the call, so these are the bytes asked for, whatever the write returns.
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    written += static_cast<std::int64_t>(bytes.size());
    return files.Write(handle, bytes);
  }
  DosError Seek(FileHandle handle, std::int64_t offset) override {
    return files.Seek(handle, offset);
  }
  DosError Size(FileHandle handle, std::int64_t& size) override { return files.Size(handle, size); }
  DosError Close(FileHandle handle) override { return files.Close(handle); }
  DosError Erase(std::string_view name) override { return files.Erase(name); }
  // A rename to another name, such as one that moves the old registry aside, passes through
  // uncounted.
  DosError Rename(std::string_view from, std::string_view to) override {
    if (to == EntryFileName) ++renames;
    return files.Rename(from, to);
  }
  DosError Sync(FileHandle handle) override {
    ++syncs;
    return files.Sync(handle);
  }
  // Passed on without counting: syncs holds file syncs alone.
  DosError SyncDirectoryOf(std::string_view name) override { return files.SyncDirectoryOf(name); }
  DosError LockExclusive(FileHandle handle) override { return files.LockExclusive(handle); }
  bool Exists(std::string_view name) override { return files.Exists(name); }
  DosError CurrentDirectory(std::string& path) override { return files.CurrentDirectory(path); }
  DosError ChangeDirectory(std::string_view path) override { return files.ChangeDirectory(path); }
};

// Measure fills this by position, and the three counts share one type, so changing their order
// here without changing it there would still compile and print the wrong figures.
struct Cost {
  double ms;
  std::int64_t renames, written, syncs;
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Even numbers belong to "Sam Sysop", the name that also stands in Config, odd ones to a caller of
// their own: Sample(4) is the sysop's, Sample(5) is from "Caller 5".
EntryRecord Sample(int number) {
  return {number % 2 == 0 ? "Sam Sysop" : "Caller " + std::to_string(number),
          "Board number " + std::to_string(number),
          "telnet://board" + std::to_string(number) + ".example.net:23",
          "33600",
          std::string(62, 'x'),
          std::string(40, 'y'),
          "open nights"};
}

std::string ListBytes() {
  std::string bytes;
  for (int i = 0; i < Listed; ++i) {
    const EntryBytes record = EncodeEntry(Sample(i));
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

// Writes past CountingFiles, so putting the registry back never shows in the counts. The name is
// relative: the current directory must be the benchmark's own.
void WriteFile(const char* name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good(), "could not write the registry back");
}

// Time and counts of one operation, its standard output sent nowhere.
template <typename Operation>
Cost Measure(CountingFiles& files, Operation operation) {
  // Text still buffered belongs on the real output and must leave before descriptor 1 is switched.
  // The flush after the operation does the reverse, sending its last text to /dev/null before
  // descriptor 1 is restored.
  std::fflush(stdout);
  const int saved = dup(1), nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Check(saved >= 0 && nowhere >= 0 && dup2(nowhere, 1) >= 0, "could not quiet stdout");
  // Set to zero last, just before the clock starts, so the counts and the time cover the same
  // stretch.
  files.written = files.syncs = files.renames = 0;
  const auto start = std::chrono::steady_clock::now();
  operation();
  const auto stop = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(nowhere);
  return {std::chrono::duration<double, std::milli>(stop - start).count(), files.renames,
          files.written, files.syncs};
}

// Takes a copy, so sorting leaves the caller's vector in run order. The counts printed are those
// of the run with the median time, not averages.
void Print(const char* name, std::vector<Cost> costs) {
  std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.ms < b.ms; });
  const Cost& m = costs[costs.size() / 2];
  std::printf(
      "%-32s min %8.1f  median %8.1f  max %8.1f ms; %lld rename(s) over SKARNV.DAT, "
      "%.1f MB written, %lld sync(s)\n",
      name, costs.front().ms, m.ms, costs.back().ms, static_cast<long long>(m.renames),
      static_cast<double>(m.written) / 1e6, static_cast<long long>(m.syncs));
}

}  // namespace

int main() {
  const char* base = std::getenv("SKARNVIK_BENCH_DIR");
  std::string pattern =
      ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
       "skarnvik-import-XXXXXX")
          .string();
  // mkdtemp replaces the X's in pattern itself, so the path is taken from it afterwards.
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
  const std::filesystem::path directory = pattern;
  std::filesystem::current_path(directory);

  BenchMachine parts;
  CountingFiles files;
  // The parts of BenchMachine with one exchange: files is the counting layer, so what the door
  // code writes is seen.
  Machine machine{.ports = parts.bus,
                  .keyboard = parts.keyboard,
                  .screen = parts.screen,
                  .clock = parts.clock,
                  .files = files,
                  .console = parts.console,
                  .host = parts.host,
                  .processes = parts.processes,
                  .modules = parts.modules};
  UseMachine(machine);
  ResetDoorState();
  SessionInfo.MinutesLeft = 30000;

  WriteFile("SKARNV.CFG", std::string(Config));
  // The location holds a comma and is quoted to stay one field of the six. Names and addresses
  // differ from those Sample makes, as the size check at the end needs all 1,000 added.
  std::string csv = "bbsName,TelnetAddress,bbsPort,Software,Location,Description\r\n";
  for (int i = 0; i < Imported; ++i)
    csv += "Imported board " + std::to_string(i) + ",imported" + std::to_string(i) +
           ".example.org,2323,Mystic,\"Somewhere, Earth\",Files and doors and echomail\r\n";
  WriteFile("guide.csv", csv);
  const std::string list = ListBytes();
  const std::vector<std::string> arguments = {"csv", "guide.csv", "--apply"};

  std::vector<Cost> adds, imports;
  for (int run = 0; run < Runs; ++run) {
    // Restored before both operations, so each starts from 30,000 entries; otherwise the import
    // would meet the added one and end at 31,001.
    WriteFile("SKARNV.DAT", list);
    // ListBytes uses numbers 0 to 29,999, so Sample(30000) is an entry the list lacks.
    adds.push_back(Measure(files, [] { Check(AppendEntry(Sample(Listed)), "add refused"); }));
    WriteFile("SKARNV.DAT", list);
    imports.push_back(Measure(files, [&] {
      Check(RunReportingFailures([&] { return RunImport(arguments); }) == 0, "import failed");
    }));
    std::filesystem::current_path(directory);  // the import went to its data directory
  }
  // Looks at the last run's import: 31,000 records exactly.
  Check(std::filesystem::file_size("SKARNV.DAT") ==
            std::uintmax_t{Listed + Imported} * EntryRecordSize,
        "the import did not add every board");

  std::printf("%d entries (%.1f MB), %d runs each, in turn\n", Listed,
              static_cast<double>(list.size()) / 1e6, Runs);
  Print("one add (AppendEntry)", adds);
  Print("import of 1000 boards (--apply)", imports);
  // Print sorted its own copies; the medians below index these vectors, so they need sorting too.
  std::sort(adds.begin(), adds.end(), [](const Cost& a, const Cost& b) { return a.ms < b.ms; });
  std::sort(imports.begin(), imports.end(),
            [](const Cost& a, const Cost& b) { return a.ms < b.ms; });
  std::printf("import / add (medians) %.3f\n", imports[Runs / 2].ms / adds[Runs / 2].ms);

  std::error_code ignored;
  // Steps out of the directory before deleting it. With the error code, a failed cleanup does not
  // throw away a finished measurement.
  std::filesystem::current_path(directory.parent_path(), ignored);
  std::filesystem::remove_all(directory, ignored);
  return 0;
}
