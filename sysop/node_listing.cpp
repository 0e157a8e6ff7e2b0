// What a console's listing shows of this node: its number, the caller and the time left,
// taken from the session record whenever the status line is drawn.
#include "sysop/node_listing.h"

#include "base/session.h"
#include "platform/machine.h"
#include "sysop/status_line.h"

namespace {

NodeListing Listing(std::int16_t minutesRemaining) {
  return {SessionInfo.NodeNumber, SessionInfo.UserName.String(), minutesRemaining};
}

}  // namespace

void OpenSysopConsole() { TheSysopConsole().Listen(Listing(MinutesRemaining())); }

void PublishNodeListing() { PublishNodeListing(MinutesRemaining()); }

void PublishNodeListing(std::int16_t minutesRemaining) {
  TheSysopConsole().Publish(Listing(minutesRemaining));
}

void NoteWaitBegins() { TheSysopConsole().WaitBegins(); }

void CloseSysopConsole() { TheSysopConsole().StopListening(); }

bool SysopConsoleLeft() { return TheSysopConsole().TakeConsoleLeft(); }
