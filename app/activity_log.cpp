// SKARNV.LOG: every event one line ending in CR LF, appended and closed at once.
#include "app/activity_log.h"

#include "base/session.h"
#include "platform/machine.h"
#include "terminal/runtime_error.h"

namespace {

constexpr std::string_view LogName = "SKARNV.LOG";

Str255 TimeStamp() {
  const TimeOfDay time = SystemClock().Now();
  const Date date = SystemClock().Today();
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) +
         " On " + TwoDigits(date.month) + "/" + TwoDigits(date.day) + "/" + TwoDigits(date.year);
}

}  // namespace

void WriteLog(const Str255& text) {
  Files& files = DosFiles();
  FileHandle handle = -1;
  // One append that creates a missing log: nodes starting at once never truncate each other.
  CheckFile(files.Open(LogName, OpenMode::Append, handle), "cannot open", LogName);
  std::string line(text.View());
  line += "\r\n";
  const DosError written =
      files.Write(handle, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  if (written != DosErrors::None) {
    (void)files.Close(handle);
    RunTimeError(written, "cannot write", LogName);
  }
  CheckFile(files.Close(handle), "cannot close", LogName);
}

void LogEntered() {
  WriteLog(TrimRight(SessionInfo.UserName) + " Entered Skarnvik At " + TimeStamp());
}

void LogExited() {
  WriteLog(TrimRight(SessionInfo.UserName) + " Exited Skarnvik At " + TimeStamp());
}
