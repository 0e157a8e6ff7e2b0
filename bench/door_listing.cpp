// The whole door listing a full registry (32766 entries) to a caller on a socket who reads as
// fast as it can and answers each go-on question with Enter, typed ahead a little: the built
// door as a BBS starts it, without a sysop's terminal, timed from R at the menu to the end of
// the list. Beside it, in this process, DoorWrite of exactly the bytes that caller received
// onto the same kind of socket (local screen and serial lines of the Linux machine). Runs the
// two in turn several times and prints min/median/max of each and the ratio of the medians.
// Usage: door_listing [RUNS] (the door and SKARNV.OVR are taken from the build directory;
// SKARNVIK_LISTING_DOOR names another program to start as the door).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/entry_file.h"
#include "bench/bench_machine.h"
#include "bench/door_child.h"
#include "bench/socket_reader.h"
#include "terminal/console.h"

namespace {

constexpr int Entries = 32766;
constexpr int TypedAhead = 200;  // Enters the caller is ahead of the questions it has seen
constexpr std::string_view Question = "Continue the list";
constexpr std::string_view EndOfList = "end of the list";

using Seconds = std::chrono::duration<double>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

EntryRecord Sample(int number) {
  return {"Caller " + std::to_string(number),
          "Board number " + std::to_string(number),
          "555-123-4567",
          "33600",
          std::string(62, 'x'),
          std::string(40, 'y'),
          "open nights"};
}

// A node's directory: configuration, a DOOR.SYS of a remote caller with ANSI, a full registry.
std::filesystem::path MakeNode() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skarnvik-list-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "SKARNV.CFG", std::ios::binary)
      << "GAP\r\n.\r\nBench BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n10\r\n100\r\nY\r\nN\r\n";
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = "115200";
  lines[9] = "Ada Lovelace";
  lines[10] = "London";
  lines[11] = "555-123-4567";
  lines[14] = "50";
  lines[18] = "30000";  // minutes left: no time limit ends a run
  lines[19] = "GR";
  lines[35] = "Countess";
  std::ofstream doorSys(dir / "DOOR.SYS", std::ios::binary);
  for (const std::string& line : lines) doorSys << line << "\r\n";
  std::ofstream data(dir / "SKARNV.DAT", std::ios::binary);
  for (int n = 1; n <= Entries; ++n) {
    const EntryBytes bytes = EncodeEntry(Sample(n));
    data.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return dir;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    Check(n > 0, "write to the door");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Counts the texts as they arrive, also when one is split between two reads.
struct Counter {
  explicit Counter(std::string_view t) : text(t) {}
  int Feed(std::string_view bytes) {
    carry += bytes;
    int found = 0;
    for (std::size_t at = carry.find(text); at != std::string::npos; at = carry.find(text, at + 1))
      ++found;
    if (carry.size() >= text.size()) carry.erase(0, carry.size() - (text.size() - 1));
    return found;
  }
  std::string_view text;
  std::string carry;
};

struct DoorRunResult {
  double seconds = 0;
  double cpuSeconds = 0;  // the door's, for the whole visit
  std::string listing;    // what the caller received from R to the end of the list
};

// One visit: the menu, R, Enter for every entry, the end of the list, a key, Q.
DoorRunResult RunDoor(const std::filesystem::path& dir, const std::string& door) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    setsid();
    CallerOnDescriptor3(ends[0]);
    if (::chdir(dir.c_str()) != 0) _exit(125);
    setenv("SKARNV_COM1", "fd:3", 1);
    execl(door.c_str(), "skarnvik", "SKARNV.CFG", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(ends[0]);
  const int caller = ends[1];
  std::vector<char> buffer(1 << 16);
  const auto readSome = [&](std::string& into) {
    pollfd p{caller, POLLIN, 0};
    Check(::poll(&p, 1, 30'000) > 0, "the door said nothing for 30 s");
    const ssize_t n = ::read(caller, buffer.data(), buffer.size());
    Check(n > 0, "the door hung up");
    into.append(buffer.data(), static_cast<std::size_t>(n));
    return std::string_view(buffer.data(), static_cast<std::size_t>(n));
  };

  std::string before;
  while (before.find("Your choice") == std::string::npos) readSome(before);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the menu's last bytes
  for (pollfd p{caller, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) readSome(before);

  DoorRunResult result;
  result.listing.reserve(32u << 20);
  Counter questions(Question), end(EndOfList);
  int asked = 0, typed = 0;
  const auto start = std::chrono::steady_clock::now();
  WriteAll(caller, "r");
  for (bool done = false; !done;) {
    const int want = std::min(Entries, asked + TypedAhead);
    if (typed < want) {
      WriteAll(caller, std::string(static_cast<std::size_t>(want - typed), '\r'));
      typed = want;
    }
    const std::string_view got = readSome(result.listing);
    asked += questions.Feed(got);
    done = end.Feed(got) > 0;
  }
  result.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  Check(asked == Entries, "every entry was asked about");

  WriteAll(caller, "\rq");
  std::string after;
  for (;;) {
    pollfd p{caller, POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) break;
    if (::read(caller, buffer.data(), buffer.size()) <= 0) break;
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto cpu = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  result.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  ::close(caller);
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the door ended with exit code 0");
  return result;
}

double RunDoorWrite(const std::vector<Str255>& pieces, std::size_t bytes) {
  int ends[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  SocketReader reader(ends[1]);
  LineMachine door("fd:" + std::to_string(ends[0]));
  const auto start = std::chrono::steady_clock::now();
  for (const Str255& piece : pieces) DoorWrite(piece);
  door.Drain();
  reader.WaitFor(bytes);
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  std::vector<double> values;
  void Print(const char* name, const char* unit) const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    std::printf("%-26s min %8.3f  median %8.3f  max %8.3f %s  (%zu runs)\n", name, v.front(),
                v[v.size() / 2], v.back(), unit, v.size());
  }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string build = SKARNVIK_BINARY_DIR;
  // Another program to run as the door (a wrapper that profiles it, say).
  const char* other = std::getenv("SKARNVIK_LISTING_DOOR");
  const std::string door = other != nullptr ? other : build + "/skarnvik";
  signal(SIGPIPE, SIG_IGN);
  try {
    const std::filesystem::path dir = MakeNode();
    std::filesystem::copy_file(build + "/SKARNV.OVR", dir / "SKARNV.OVR");
    Figures doorSeconds, doorCpu, writeSeconds;
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
      const DoorRunResult visit = RunDoor(dir, door);
      doorSeconds.values.push_back(visit.seconds);
      doorCpu.values.push_back(visit.cpuSeconds);
      bytes = visit.listing.size();
      std::vector<Str255> pieces;
      for (std::size_t at = 0; at < bytes; at += Str255::Capacity)
        pieces.emplace_back(std::string_view(visit.listing).substr(at, Str255::Capacity));
      writeSeconds.values.push_back(RunDoorWrite(pieces, bytes));
    }
    std::filesystem::remove_all(dir);
    std::printf("listing of %d entries: %.1f MB to the caller\n", Entries,
                static_cast<double>(bytes) / 1e6);
    doorSeconds.Print("the built door", "s");
    doorCpu.Print("its CPU for the whole visit", "s");
    writeSeconds.Print("DoorWrite of its bytes", "s");
    std::printf("door / DoorWrite (medians) %.2f\n", doorSeconds.Median() / writeSeconds.Median());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "door_listing: %s\n", e.what());
    return 1;
  }
  return 0;
}
