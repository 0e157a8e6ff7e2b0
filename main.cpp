// Skarnvik: picks the Linux machine, runs the door, gives the terminal back, exits.
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/linux/linux_machine.h"

int main(int argc, char** argv) {
  std::vector<std::string> parameters(argv + 1, argv + argc);
  int exitCode;
  {
    LinuxMachine host;
    UseMachine(host.Get());
    exitCode = RunProgram(parameters);
    host.RestoreTerminal();
  }
  return exitCode;
}
