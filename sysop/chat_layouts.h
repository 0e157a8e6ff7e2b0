// The two layouts of chat, each running until the sysop's Escape. Inside sysop/ only.
#pragma once

void RunSplitLayout();
void RunLineLayout();
// Sleeps until a key, a caller's byte or the next second, whichever comes first.
void WaitForEitherParty();
