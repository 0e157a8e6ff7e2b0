// Two visits back to back in one process end exactly as the same two visits do each in a
// fresh process: the local screen, the caller's bytes, the files and the exit code. The
// second visit is the one that would show anything the first left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "tests/support/door_visit.h"
#include "tests/support/fake_line.h"

namespace {

// Set in a fresh process started by the test: which visit to run, and where its outcome goes.
constexpr const char* VisitVariable = "SKARNVIK_FRESH_VISIT";
constexpr const char* OutcomeVariable = "SKARNVIK_FRESH_OUTCOME";

struct Outcome {
  int exitCode = -1;
  std::string screen;      // 25 rows of text
  std::string attributes;  // 25 rows of attributes in hex
  std::string caller;      // every byte the caller received
  std::string files;       // each file of the node directory, by name

  std::string Saved() const {
    std::ostringstream out;
    out << exitCode << "\n";
    for (const std::string* part : {&screen, &attributes, &caller, &files})
      out << part->size() << "\n" << *part;
    return out.str();
  }
  static Outcome Loaded(const std::string& saved) {
    std::istringstream in(saved);
    Outcome outcome;
    in >> outcome.exitCode;
    for (std::string* part :
         {&outcome.screen, &outcome.attributes, &outcome.caller, &outcome.files}) {
      std::size_t size = 0;
      in >> size;
      in.get();
      part->resize(size);
      in.read(part->data(), static_cast<std::streamsize>(size));
    }
    return outcome;
  }
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

Outcome Record(const FakeMachine& machine, std::string caller, int exitCode) {
  Outcome outcome;
  outcome.exitCode = exitCode;
  static const char Hex[] = "0123456789ABCDEF";
  for (int row = 1; row <= ScreenRows; ++row) {
    outcome.screen += machine.Row(row) + "\n";
    for (int column = 1; column <= ScreenColumns; ++column) {
      const std::uint8_t attr = machine.AttrAt(column, row);
      outcome.attributes += {Hex[attr >> 4], Hex[attr & 15]};
    }
    outcome.attributes += "\n";
  }
  outcome.caller = std::move(caller);
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename() != "SKARNV.OVR") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    outcome.files += "== " + name.string() + "\n" + ReadAll(name) + "\n";
  return outcome;
}

// The first visit: a caller with ANSI on COM1 adds a board, reads the list and quits.
Outcome RemoteVisit() {
  FakeMachine machine;
  machine.modules.executableDirectory = std::filesystem::current_path().string() + "/nowhere";
  FakeLine line(machine, 1);
  line.caller.TypeAt(5s,
                     "e"
                     "Analytical BBS\r"
                     "5551234567\r"
                     "9600\r"
                     "\r\r\r"
                     "\r"
                     "r"
                     "\r"
                     " "
                     "q");
  const int exitCode = RunProgram({"SKARNV.CFG"});
  return Record(machine, line.caller.sent, exitCode);
}

// The second: the sysop logs on locally, reads the list the first visit left, goes into the
// deletion section and quits.
Outcome LocalVisit() {
  FakeMachine machine;
  machine.modules.executableDirectory = std::filesystem::current_path().string() + "/nowhere";
  machine.keyboard.Type(
      "Grace Hopper\r"
      "r"
      "\r"
      " "
      "d"
      "1\r"
      "\r"
      "q");
  const int exitCode = RunProgram({"SKARNV.CFG", "/L"});
  return Record(machine, {}, exitCode);
}

Outcome Visit(const std::string& which) { return which == "remote" ? RemoteVisit() : LocalVisit(); }

// A node directory with the configuration, the drop file and the prompt texts.
void PrepareNode(const TemporaryDirectory& dir) {
  CopyPromptTexts(dir);
  dir.Write("SKARNV.CFG", ConfigText());
  dir.Write("DOOR.SYS", DoorSysText(true));
}

// Runs one visit in a new process of this test program, in the given directory.
Outcome VisitInFreshProcess(const std::string& which, const std::filesystem::path& dir) {
  const std::filesystem::path result = dir.parent_path() / (dir.filename().string() + ".outcome");
  const pid_t child = fork();
  if (child == 0) {
    const std::string filter =
        std::string("--gtest_filter=") +
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv(VisitVariable, which.c_str(), 1);
    setenv(OutcomeVariable, result.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl("/proc/self/exe", "door_state_visit", filter.c_str(), "--gtest_brief=1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed";
  const Outcome outcome = Outcome::Loaded(ReadAll(result));
  std::filesystem::remove(result);
  return outcome;
}

void ExpectSame(const Outcome& inOneProcess, const Outcome& fresh, const std::string& visit) {
  EXPECT_EQ(inOneProcess.exitCode, fresh.exitCode) << visit;
  EXPECT_EQ(inOneProcess.screen, fresh.screen) << visit;
  EXPECT_EQ(inOneProcess.attributes, fresh.attributes) << visit;
  EXPECT_EQ(inOneProcess.caller, fresh.caller) << visit;
  EXPECT_EQ(inOneProcess.files, fresh.files) << visit;
}

TEST(DoorState, TwoVisitsInOneProcessEndAsTheyDoEachInAFreshProcess) {
  if (const char* which = std::getenv(VisitVariable)) {  // the fresh process's one visit
    const Outcome outcome = Visit(which);
    std::ofstream(std::getenv(OutcomeVariable), std::ios::binary) << outcome.Saved();
    return;
  }

  std::vector<Outcome> together;
  TemporaryDirectory node;
  PrepareNode(node);
  together.push_back(RemoteVisit());
  together.push_back(LocalVisit());

  TemporaryDirectory separate;
  PrepareNode(separate);
  const Outcome first = VisitInFreshProcess("remote", separate.Path());
  const Outcome second = VisitInFreshProcess("local", separate.Path());

  // The visits did what they are for, or the comparison would prove little.
  EXPECT_NE(together[0].caller.find("Analytical BBS"), std::string::npos);
  EXPECT_NE(together[1].files.find(" Read Entries.\r\n Entered Deletion Section.\r\nGrace"),
            std::string::npos);
  ExpectSame(together[0], first, "the remote visit");
  ExpectSame(together[1], second, "the local visit after it");
}

}  // namespace
