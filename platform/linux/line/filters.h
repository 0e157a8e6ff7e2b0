// Filters between the UART and a transport: telnet (options for a character-at-a-time
// binary session, IAC removed and doubled; an Enter's CR NUL or CR LF is left to the door's
// key reading, which takes it as one key on every kind of line) and UTF-8
// (code page 437 out as UTF-8, UTF-8 in as the code page 437 byte of the same glyph), from
// the start or once the door has found that the caller's terminal takes UTF-8.
#pragma once

#include <memory>

#include "platform/linux/line/endpoints.h"

std::unique_ptr<HostEndpoint> MakeTelnetFilter(std::unique_ptr<HostEndpoint> inner);
// Automatic (",auto"): nothing is converted until the door, having asked the caller's
// terminal, says whether it takes UTF-8.
std::unique_ptr<HostEndpoint> MakeUtf8Filter(std::unique_ptr<HostEndpoint> inner,
                                             bool automatic = false);
