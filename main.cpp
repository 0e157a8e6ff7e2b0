// Skarnvik: takes the host's options, picks the Linux machine and its system log, runs the
// door, gives the terminal back, exits.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "base/build_info.h"
#include "door/host_options.h"
#include "platform/linux/host/descriptors.h"
#include "platform/linux/host/system_log.h"
#include "platform/linux/line/serial_lines.h"
#include "platform/linux/line/serial_setting.h"
#include "platform/linux/linux_machine.h"

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A refused command line: the system log, and standard error unless the settings put the
// caller on standard input or output (a host may share standard error with the caller).
int Refuse(const HostOptions& options) {
  const std::string line = "skarnvik: " + options.refused + " (skarnvik --help lists them)";
  WriteSystemLog(line);
  const SettingLookup environment = WithGivenEndpoints(
      options.endpoints, [](const std::string& name) { return Variable(name.c_str()); });
  if (!SerialLines::CallerOnStandardIo(environment)) std::fprintf(stderr, "%s\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the door opens anything: a handle a drop file names must be one of these.
  NoteInheritedDescriptors();
  const HostOptions options = TakeHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::fputs(UsageText("skarnvik").c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", std::string(ProgramTitle).c_str());
    return 0;
  }
  LinuxSystemLog log(Variable("SKARNV_SYSLOG"));
  UseSystemLog(&log);
  if (!options.refused.empty()) return Refuse(options);
  DoorOptions.DropDir = options.dropDir;
  DoorOptions.Endpoints = options.endpoints;
  int exitCode;
  {
    LinuxMachine host(options.endpoints);
    UseMachine(host.Get());
    exitCode = RunProgram(options.parameters);
    host.RestoreTerminal();
  }
  UseSystemLog(nullptr);
  return exitCode;
}
