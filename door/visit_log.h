// The two lines each visit leaves in the system log: its start (node, caller, speed and the
// caller's line) and its end with the reason, so that a sysop can read back what happened
// on a node nobody watches. Holds whether the start was written.
#pragma once

#include <string>

struct VisitLogState {
  bool Started = false;
};
inline VisitLogState VisitLog;

// Once the session is up: the caller is known and the port open.
void LogVisitStart();
// On every end, after the exit procedure. A start-up error before the visit started is one
// line of its own: the drop file may not have been read, so there is no node or caller to
// name. Any other early end writes the start first, so every visit has both lines.
void LogVisitEnd();

std::string VisitStartLine();
std::string VisitEndLine();
