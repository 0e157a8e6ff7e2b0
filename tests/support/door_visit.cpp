// Running the door in-process for scenario tests.
#include "tests/support/door_visit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "app/program.h"

#ifndef SKARNVIK_BINARY_DIR
#error "tests are built with SKARNVIK_BINARY_DIR"
#endif

// Prepares and runs a whole visit inside the test process. Constructing a DoorVisit makes a
// temporary directory current and fills it with the prompt module and a default configuration; a
// test may then overwrite or add files before Run hands its parameters to RunProgram. Afterwards
// LogLines and ScreenText turn the log file and the screen memory into text to compare. The
// configuration and DOOR.SYS builders write one value per CR LF line, so a line's position alone
// says which value it holds.
std::string ConfigText(const std::string& bbsType, const std::string& minAddLevel,
                       const std::string& sysopLevel, const std::string& deleting,
                       const std::string& bell) {
  return bbsType + "\r\n.\r\nTest BBS\r\nThe Sysop\r\n0\r\nA text setting\r\n" + minAddLevel +
         "\r\n" + sysopLevel + "\r\n" + deleting + "\r\n" + bell + "\r\n";
}

std::string DoorSysText(bool ansi, const std::string& speed,
                        const std::map<int, std::string>& changes) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM1:";
  lines[1] = speed;
  lines[9] = "Ada Lovelace";
  lines[10] = "London";
  lines[11] = "555-123-4567";
  lines[14] = "50";
  lines[18] = "45";
  lines[19] = ansi ? "GR" : "NG";
  lines[35] = "Countess";
  // The numbers count from 1, the vector from 0: key 10 replaces lines[9], the name. Key 0 or 53
  // makes at() throw instead of writing outside the 52 lines.
  for (const auto& [number, line] : changes) lines.at(static_cast<std::size_t>(number - 1)) = line;
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

void CopyPromptTexts(const TemporaryDirectory& dir) {
  // copy_file throws when the target exists already, so this can run only once per directory.
  std::filesystem::copy_file(std::filesystem::path(SKARNVIK_BINARY_DIR) / "SKARNV.OVR",
                             dir.Path() / "SKARNV.OVR");
  // Writable by its owner only, whatever the builder's umask: the door refuses a module that
  // others may change.
  std::filesystem::permissions(dir.Path() / "SKARNV.OVR", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
}

DoorVisit::DoorVisit() {
  CopyPromptTexts(dir);
  dir.Write("SKARNV.CFG", ConfigText());
  machine.modules.executableDirectory = dir.Path().string() + "/nowhere";
}

int DoorVisit::Run(const std::vector<std::string>& parameters) { return RunProgram(parameters); }

std::vector<std::string> DoorVisit::LogLines() const {
  std::vector<std::string> lines;
  std::string all = dir.Read("SKARNV.LOG");
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find("\r\n", at);
    // A last line without CR LF still counts: in "a\r\nb" the second search finds nothing, end
    // becomes 4, "b" is kept, and at becomes 6, which ends the loop.
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string DoorVisit::ScreenText() const {
  std::ostringstream text;
  for (int row = 1; row <= ScreenRows; ++row) text << machine.Row(row) << "\n";
  return text.str();
}

int FreeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which asks the kernel to pick a free one; getsockname then tells which it
  // was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  return ntohs(address.sin_port);
}
