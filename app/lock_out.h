// The lock-out list SKARNV.TWT: callers named in it are turned away.
#pragma once

#include "base/strings.h"

// True when a line of the list names the caller (by name or alias).
bool LockOutLineMatches(const Str255& line, const Str255& userName, const Str255& userAlias);
void CheckLockOut();
