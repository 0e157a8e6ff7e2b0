// Every program the door ships, as a sysop first meets it: --help and --version with exit
// status 0, the version naming the door's; the door's, skarnvik-info's and skarnvik-sysop's
// usage fits an 80-column terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/door_run.h"

namespace {

struct Output {
  int status = -1;
  std::string out;
};

Output RunProgram(const std::string& program, const std::string& argument) {
  DoorRun run;
  if (!run.Start({.program = program, .arguments = {argument}, .sysopTerminal = false})) return {};
  const int status = run.WaitForExit();
  return {status, run.StandardOutput()};
}

// Columns of a UTF-8 line: every character but a continuation byte takes one.
std::size_t Columns(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::vector<std::string> Programs() {
  std::vector<std::string> programs{"skarnvik"};
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(SKARNVIK_SOURCE_DIR) / "tools"))
    if (entry.path().extension() == ".cpp") programs.push_back(entry.path().stem().string());
  return programs;
}

TEST(ProgramHelp, EveryProgramHasHelpAndAVersionAndTheDoorsUsageFits80Columns) {
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    const Output version = RunProgram(program, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("Skarnvik v2.0"), std::string::npos) << version.out;
    const Output help = RunProgram(program, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(program), std::string::npos) << help.out;
    if (program != "skarnvik" && program != "skarnvik-info" && program != "skarnvik-sysop")
      continue;
    EXPECT_TRUE(help.out.starts_with("usage: " + program)) << help.out;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(Columns(line), 80u) << line;
  }
}

}  // namespace
