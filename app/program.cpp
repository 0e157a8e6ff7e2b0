// The door from start to end: every stop unwinds to here, where the exit procedure runs once
// and the visit's end goes to the system log.
#include "app/program.h"

#include "app/application.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/startup.h"
#include "door/visit_log.h"

int RunProgram(const std::vector<std::string>& parameters) {
  CommandLine.Parameters = parameters;
  int exitCode = 0;
  try {
    DoorInit();
    LogVisitStart();
    RunApplication();
  } catch (const DoorStopped& stop) {
    exitCode = stop.exitCode;
  }
  DoorExit();
  LogVisitEnd();
  return exitCode;
}
