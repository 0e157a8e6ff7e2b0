// Asking a caller for a board's net address: a line editor that takes only what an address
// can hold and is left only with a valid address or with nothing.
#pragma once

#include <optional>

#include "base/strings.h"

// Shows prompt 35 and edits until Enter. An address that does not parse is refused with
// prompt 37 or 38, then the question and the text so far are shown again and editing goes
// on. Gives the stored form, "telnet://host:port", or nothing for Enter on an empty line.
// The caller's line is left at the end of the text: the caller writes its line end.
std::optional<Str255> ReadNetAddress();
