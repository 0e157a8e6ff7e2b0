// Run-time error reports: "Runtime error 5: cannot create SKARNV.LOG: Permission denied".
#include "terminal/runtime_error.h"

#include <string>

#include "base/stop.h"
#include "platform/machine.h"

// Turns a failed file operation into one report line, which goes to standard output and, without
// its line end, into DoorEnd.Reason. The error number passes through unchanged and becomes the
// exit code. RunTimeError reports and then stops the door, while ReportRunTimeError returns to its
// caller.
std::string_view DosErrorText(DosError error) {
  switch (error) {
    case DosErrors::FileNotFound:
      return "File not found";
    case DosErrors::PathNotFound:
      return "Path not found";
    case DosErrors::TooManyOpenFiles:
      return "Too many open files";
    case DosErrors::AccessDenied:
      return "Permission denied";  // the words Linux sysops know for it
    case DosErrors::InvalidHandle:
      return "Invalid file handle";
    case DosErrors::NotEnoughMemory:
      return "Not enough memory";
    case DosErrors::InvalidAccessCode:
      return "Invalid file access code";
    case DosErrors::NotSameDevice:
      return "Cannot rename across drives";
    case DosErrors::LockViolation:
      return "Lock violation";
    case DosErrors::DiskRead:
      return "Disk read error";
    case DosErrors::DiskWrite:
      return "Disk write error";
    case DosErrors::FileNotAssigned:
      return "File not assigned";
    case DosErrors::FileNotOpen:
      return "File not open";
    case DosErrors::NotOpenForInput:
      return "File not open for input";
    case DosErrors::NotOpenForOutput:
      return "File not open for output";
    case DosErrors::InvalidNumericFormat:
      return "Invalid numeric format";
    case DosErrors::DriveNotReady:
      return "Drive not ready";
    case DosErrors::GeneralFailure:
      return "General failure";
    // A number without a case still gives a full report, since the line also carries the number
    // itself.
    default:
      return "I/O error";
  }
}

// An empty file name leaves a blank before the second colon.
int ReportRunTimeError(DosError error, std::string_view what, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(error) + ": " + std::string(what) + " " +
                     std::string(file) + ": " + std::string(DosErrorText(error)) + "\r\n";
  WriteStandardOutput(line);
  // The 2 is the length of the "\r\n" appended above; the two must change together.
  line.resize(line.size() - 2);  // the system log takes the report without its line end
  DoorEnd.Reason = line;
  return error;
}

void RunTimeError(DosError error, std::string_view what, std::string_view file) {
  // The argument is evaluated first, so the report is written and the reason set before StopDoor
  // begins.
  StopDoor(ReportRunTimeError(error, what, file));
}
