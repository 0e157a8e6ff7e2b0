// The door from start to end: every stop unwinds to here, where the exit procedure runs once
// and the visit's end goes to the system log.
#include "app/program.h"

#include <new>

#include "app/application.h"
#include "base/stop.h"
#include "door/command_line.h"
#include "door/startup.h"
#include "door/visit_log.h"
#include "terminal/runtime_error.h"

int RunProgram(const std::vector<std::string>& parameters) {
  CommandLine.Parameters = parameters;
  int exitCode = 0;
  try {
    DoorInit();
    LogVisitStart();
    RunApplication();
  } catch (const DoorStopped& stop) {
    exitCode = stop.exitCode;
  } catch (const std::bad_alloc&) {
    // Out of memory anywhere is the run-time error for it, and the door still ends in order.
    exitCode = ReportRunTimeError(DosErrors::NotEnoughMemory, "cannot allocate", "memory");
  }
  DoorExit();
  LogVisitEnd();
  return exitCode;
}
