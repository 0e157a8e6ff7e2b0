// The machine in use, picked once by main.cpp or a test fixture.
#include "platform/machine.h"

#include <cstdlib>

namespace {
Machine* InUse = nullptr;
}

NoSysopConsole& NoConsole() {
  static NoSysopConsole none;
  return none;
}

void UseMachine(Machine& machine) { InUse = &machine; }

Machine& CurrentMachine() {
  if (InUse == nullptr) std::abort();  // a door without a machine is a programming error
  return *InUse;
}
