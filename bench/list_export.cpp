// skarnvik-list export of a full registry (32767 entries, about 58 MB) to each format, against
// a plain read of SKARNV.DAT and a write of the same number of bytes to a new file, in one run.
// Each is measured without and with an fsync (argument 0, 1): the export to standard output
// against the plain copy, the export with --out (which flushes its own, much smaller, file
// before renaming it) against the copy flushed to disk.
// The registry lives in $SKARNVIK_BENCH_DIR, else in the system's temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/entry_file.h"
#include "tools/list/export_command.h"

namespace {

constexpr std::int32_t Entries = MaxEntries;

// Full-length texts, two boards in three on the net, one on a phone.
EntryRecord Sample(int number) {
  const std::string n = std::to_string(number);
  return {"Caller " + n,
          ("Board number " + n + " of the list, and a long name").substr(0, 50),
          number % 3 == 2 ? "555-123-4567" : "telnet://bbs" + n + ".example.org:2323",
          "Telnet/SSH",
          std::string(62, 'x'),
          "\xC9\xCD\xCD an about line with \"quotes\", commas & <markup> \xCD\xBB",
          "open nights"};
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// A data directory with a full registry and a configuration, for the whole run.
struct DataDirectory {
  DataDirectory() {
    const char* base = std::getenv("SKARNVIK_BENCH_DIR");
    std::string pattern =
        ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
         "skarnvik-bench-XXXXXX")
            .string();
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    path = pattern;
    std::ofstream(path / "SKARNV.CFG") << "DOORSYS\r\nC:\\\r\nThe Bench BBS\r\nSam Sysop\r\n0\r\n";
    std::ofstream out(path / "SKARNV.DAT", std::ios::binary);
    for (int i = 0; i < Entries; ++i) {
      const EntryBytes bytes = EncodeEntry(Sample(i));
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~DataDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

DataDirectory& Data() {
  static DataDirectory data;
  return data;
}

// Argument 0: to standard output, a file there, as `> boards.html` gives it; 1: with --out, a
// new file flushed to disk and renamed into place.
void Export(benchmark::State& state, const char* format) {
  const bool flush = state.range(0) == 1;
  const std::string dir = Data().path.string();
  const std::string out = (Data().path / "export.out").string();
  std::vector<std::string> arguments = {format, "--dir", dir};
  if (flush) arguments.insert(arguments.end(), {"--out", out});
  const int standardOutput = dup(1);
  for (auto _ : state) {
    if (!flush) {
      const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      Check(file >= 0 && dup2(file, 1) == 1, "standard output to a file");
      close(file);
    }
    Check(RunExport(arguments) == 0, "export failed");
    if (!flush) dup2(standardOutput, 1);
  }
  close(standardOutput);
  state.counters["out_bytes"] = static_cast<double>(std::filesystem::file_size(out));
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
}

void ReadAndWrite(benchmark::State& state) {
  const bool flush = state.range(0) == 1;
  const std::filesystem::path from = Data().path / "SKARNV.DAT";
  const std::filesystem::path to = Data().path / "COPY.DAT";
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Check(in >= 0 && out >= 0, "open");
    for (;;) {
      const ssize_t got = read(in, buffer.data(), buffer.size());
      Check(got >= 0, "read");
      if (got == 0) break;
      Check(write(out, buffer.data(), static_cast<std::size_t>(got)) == got, "write");
    }
    if (flush) Check(fsync(out) == 0, "fsync");
    close(out);
    close(in);
    state.PauseTiming();
    std::filesystem::remove(to);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{Entries} *
                          std::int64_t{EntryRecordSize});
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

namespace {

// Each is timed over five runs, seven times over, with the least and the most of the seven.
void Measured(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(5)
      ->Repetitions(7)
      ->ComputeStatistics("min", Min)
      ->ComputeStatistics("max", Max);
}

}  // namespace

BENCHMARK(ReadAndWrite)->Arg(0)->Arg(1)->Apply(Measured);
BENCHMARK_CAPTURE(Export, syncterm, "syncterm")->Arg(0)->Arg(1)->Apply(Measured);
BENCHMARK_CAPTURE(Export, csv, "csv")->Arg(0)->Arg(1)->Apply(Measured);
BENCHMARK_CAPTURE(Export, json, "json")->Arg(0)->Arg(1)->Apply(Measured);
BENCHMARK_CAPTURE(Export, html, "html")->Arg(0)->Arg(1)->Apply(Measured);

BENCHMARK_MAIN();
