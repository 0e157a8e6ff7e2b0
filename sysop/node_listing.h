// The sysop console's door side: the node offered to a console from the end of start-up to
// the start of the exit procedure, and the listing's data kept current. No state.
#pragma once

#include <cstdint>

void OpenSysopConsole();
void PublishNodeListing();
// The same with the minutes left as the caller has just worked them out.
void PublishNodeListing(std::int16_t minutesRemaining);
void NoteWaitBegins();
void CloseSysopConsole();
// True once after an attached console went away.
bool SysopConsoleLeft();
