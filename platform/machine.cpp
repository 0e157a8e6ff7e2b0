// The machine in use, picked once by main.cpp or a test fixture.
#include "platform/machine.h"

#include <cstdlib>

NoSysopConsole& NoConsole() {
  static NoSysopConsole none;
  return none;
}

NoCallerLines& NoLines() {
  static NoCallerLines none;
  return none;
}

void UseMachine(Machine& machine) { MachineInUse = &machine; }

void NoMachineInUse() { std::abort(); }
