// The visit's start and end lines for the system log.
#include "door/visit_log.h"

#include "base/session.h"
#include "base/stop.h"
#include "platform/system_log.h"
#include "terminal/serial.h"

std::string VisitStartLine() {
  const Session& s = SessionInfo;
  std::string line = "visit started on node " + std::to_string(s.NodeNumber) + ": caller '" +
                     s.UserName.String() + "'";
  if (!s.Remote()) return line + ", local";
  line += ", " + std::to_string(s.BaudRate) + " bps";
  if (s.ComPort >= 1 && s.ComPort <= 4) {
    line += ", COM" + std::to_string(s.ComPort);
    if (const std::string name = SerialLineName(s.ComPort); !name.empty())
      line += " on '" + name + "'";
  }
  return line;
}

std::string VisitEndLine() {
  return "visit ended on node " + std::to_string(SessionInfo.NodeNumber) + ": " +
         (DoorEnd.Reason.empty() ? std::string("the caller quit") : DoorEnd.Reason);
}

void LogVisitStart() {
  if (VisitLog.Started) return;
  VisitLog.Started = true;
  WriteSystemLog(VisitStartLine());
}

void LogVisitEnd() {
  LogVisitStart();
  WriteSystemLog(VisitEndLine());
}
