// Sleeping in a wait that does not take local keys: the caller's next byte, a send, the
// registry's lock.
#pragma once

#include "platform/clock.h"

// Sleeps until the deadline, or until input comes. A key waiting on the local keyboard makes
// the idle wait return at once, so while one waits (it is taken later, by DoorReadKey) the
// clock is let run in short slices instead: the wait goes on sleeping rather than spinning.
void IdleLeavingLocalKeys(Deadline deadline);
