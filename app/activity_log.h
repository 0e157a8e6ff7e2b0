// The activity log SKARNV.LOG: one line appended per event, opened and closed each time.
#pragma once

#include "base/strings.h"

void WriteLog(const Str255& text);
// "<name> Entered Skarnvik At 09:05:07 On 03/14/1996" and the Exited line, timed now.
void LogEntered();
void LogExited();
